#pragma once

// What the scenario tests stand on: a virtual X server with a window manager, a user's session
// in a folder of its own (home, settings, the application folder), the real Trawler started in
// it, the window's state as Trawler's probe reports it, and keys and clicks sent through the X
// server as a keyboard and a mouse would send them.
//
// Every wait polls what the window shows until a deadline; nothing sleeps for a fixed time.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVariantMap>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace scenario {

using State = QJsonObject;

inline QRect rectOf(const QJsonValue& value)
{
    const QJsonArray r = value.toArray();
    return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
}

// A virtual X server on the first free display, with openbox managing its windows.
class Desktop {
public:
    Desktop(const QProcessEnvironment& environment)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty()) {
            problem = QStringLiteral("Xvfb and openbox are needed (tools/setup.sh)");
            return;
        }
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(xvfb,
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x800x24") });
        // A busy machine starts many servers at once: the deadlines are generous, and only a
        // server that never comes up fails the scenario.
        QByteArray buffered;
        QDeadlineTimer started(startDeadlineMs);
        while (!buffered.contains('\n') && !started.hasExpired()
            && server.state() != QProcess::NotRunning) {
            if (server.waitForReadyRead(static_cast<int>(started.remainingTime())))
                buffered += server.readAllStandardOutput();
        }
        if (!buffered.contains('\n')) {
            problem = QStringLiteral("Xvfb told no display within %1 s (%2): %3")
                          .arg(startDeadlineMs / 1000)
                          .arg(server.state() == QProcess::NotRunning ? QStringLiteral("it ended")
                                                                      : QStringLiteral("running"))
                          .arg(QString::fromLocal8Bit(server.readAllStandardError()));
            return;
        }
        display = QStringLiteral(":") + QString::fromLatin1(buffered.trimmed());
        connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            problem = QStringLiteral("no connection to the display ") + display;
            return;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        symbols = xcb_key_symbols_alloc(connection);

        QProcessEnvironment wmEnvironment = environment;
        wmEnvironment.insert(QStringLiteral("DISPLAY"), display);
        windowManager.setProcessEnvironment(wmEnvironment);
        windowManager.setProcessChannelMode(QProcess::MergedChannels);
        windowManager.start(openbox, { QStringLiteral("--sm-disable") });
        // The window manager is there once it names itself on the root window.
        ready = QTest::qWaitFor(
            [this] { return windowProperty(root, "_NET_SUPPORTING_WM_CHECK") != 0; },
            startDeadlineMs);
        if (!ready)
            problem = QStringLiteral("openbox did not manage the display %1 within %2 s (%3): %4")
                          .arg(display)
                          .arg(startDeadlineMs / 1000)
                          .arg(windowManager.state() == QProcess::NotRunning
                                  ? QStringLiteral("it ended")
                                  : QStringLiteral("running"))
                          .arg(QString::fromLocal8Bit(windowManager.readAll()));
    }
    ~Desktop()
    {
        if (symbols)
            xcb_key_symbols_free(symbols);
        if (connection)
            xcb_disconnect(connection);
        for (QProcess* process : { &windowManager, &server }) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool isRunning() const { return ready; }
    // Why the desktop is not running.
    std::string whyNotRunning() const { return problem.toStdString(); }

    // The window the window manager holds active (the client window, as its program knows it).
    xcb_window_t activeWindow() const { return windowProperty(root, "_NET_ACTIVE_WINDOW"); }

    // The managed windows, bottom to top.
    std::vector<xcb_window_t> stackingOrder() const
    {
        std::vector<xcb_window_t> windows;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
            xcb_get_property(
                connection, 0, root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024),
            nullptr);
        if (!reply)
            return windows;
        const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t));
        windows.assign(values, values + count);
        std::free(reply);
        return windows;
    }

    // A window of another program, mapped where the window manager puts it; it takes the focus.
    xcb_window_t openOtherWindow()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t values[] = { screen->white_pixel };
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1200, 760, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const std::string title = "Another program";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
            XCB_ATOM_STRING, 8, std::uint32_t(title.size()), title.data());
        xcb_map_window(connection, window);
        sync();
        return window;
    }

    // Asks the window manager to give a window this size, as dragging its corner would.
    void resizeWindow(xcb_window_t window, int width, int height)
    {
        const std::uint32_t values[] = { std::uint32_t(width), std::uint32_t(height) };
        xcb_configure_window(
            connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        sync();
    }

    // Asks the window manager to close a window, as its close button does.
    void closeWindow(xcb_window_t window)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_CLOSE_WINDOW");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2; // a pager or a user's direct action
        xcb_send_event(connection, 0, root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        sync();
    }

    // Asks the window manager to make a window the active one, as a click on it or a taskbar
    // would.
    void activateWindow(xcb_window_t window)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2; // a pager or a user's direct action
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        sync();
    }

    // Presses and releases a key with modifiers held (keysyms such as XK_Control_L).
    bool key(xcb_keysym_t keysym, std::vector<xcb_keysym_t> modifiers = {})
    {
        std::vector<xcb_keycode_t> held;
        for (const xcb_keysym_t modifier : modifiers) {
            const auto code = keycode(modifier);
            if (!code)
                return false;
            held.push_back(*code);
        }
        const auto code = keycode(keysym);
        if (!code)
            return false;
        for (const xcb_keycode_t m : held)
            input(XCB_KEY_PRESS, m);
        input(XCB_KEY_PRESS, *code);
        input(XCB_KEY_RELEASE, *code);
        for (auto m = held.rbegin(); m != held.rend(); ++m)
            input(XCB_KEY_RELEASE, *m);
        sync();
        return true;
    }

    // Types ASCII text key by key, with Shift where the character needs it.
    bool type(const QString& text)
    {
        for (const QChar c : text) {
            const xcb_keysym_t keysym = c == QLatin1Char(' ') ? XK_space : c.unicode();
            const auto code = keycode(keysym);
            if (!code)
                return false;
            const bool shifted = xcb_key_symbols_get_keysym(symbols, *code, 0) != keysym;
            if (!key(keysym,
                    shifted ? std::vector<xcb_keysym_t> { XK_Shift_L }
                            : std::vector<xcb_keysym_t> {}))
                return false;
        }
        return true;
    }

    // Moves the pointer to a point of the screen and clicks there.
    void click(QPoint at, int button = 1, std::vector<xcb_keysym_t> modifiers = {})
    {
        std::vector<xcb_keycode_t> held;
        for (const xcb_keysym_t modifier : modifiers)
            if (const auto code = keycode(modifier))
                held.push_back(*code);
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
            std::int16_t(at.x()), std::int16_t(at.y()), 0);
        for (const xcb_keycode_t m : held)
            input(XCB_KEY_PRESS, m);
        input(XCB_BUTTON_PRESS, std::uint8_t(button));
        input(XCB_BUTTON_RELEASE, std::uint8_t(button));
        for (auto m = held.rbegin(); m != held.rend(); ++m)
            input(XCB_KEY_RELEASE, *m);
        sync();
    }

    QString display;
    QString problem;
    static constexpr int startDeadlineMs = 60000;

private:
    std::optional<xcb_keycode_t> keycode(xcb_keysym_t keysym) const
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        std::optional<xcb_keycode_t> found;
        if (codes && *codes != XCB_NO_SYMBOL)
            found = *codes;
        std::free(codes);
        return found;
    }

    void input(std::uint8_t type, std::uint8_t detail)
    {
        xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // The server has handled everything sent so far.
    void sync() const
    {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_window_t windowProperty(xcb_window_t window, const char* name) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, window, atom(name), XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t value = 0;
        if (reply && xcb_get_property_value_length(reply) >= int(sizeof(xcb_window_t)))
            value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

    QProcess server;
    QProcess windowManager;
    xcb_connection_t* connection = nullptr;
    xcb_key_symbols_t* symbols = nullptr;
    xcb_window_t root = 0;
    bool ready = false;
};

// One user's session in a folder of its own (below the build folder, not /tmp, whose items are
// hidden): home, settings, caches, data, a folder of files to find, and the application folder
// with the built Trawler and agent in it.
class Session {
public:
    static inline const QString folderName = QStringLiteral("Projects");

    Session()
        : root(sessionTemplate())
        , home(root.path() + QStringLiteral("/home"))
        , folder(home + QLatin1Char('/') + folderName)
        , app(root.path() + QStringLiteral("/Applications/Trawler.app"))
        , agent(app + QStringLiteral("/Contents/Resources/TrawlerHelper.app/TrawlerHelper"))
    {
    }

    static QString sessionTemplate()
    {
        QDir().mkpath(QStringLiteral(TRAWLER_SCENARIO_ROOT));
        return QStringLiteral(TRAWLER_SCENARIO_ROOT "/session-XXXXXX");
    }

    bool prepare()
    {
        if (!root.isValid() || !QDir().mkpath(folder))
            return false;
        // Linked, not copied: the agent and the application find each other by their places
        // in this folder, and the processes of this session are told apart by their path.
        for (const QString& file :
            { QStringLiteral("Trawler"), QStringLiteral("Contents/Info.json"),
                QStringLiteral("Contents/Resources/TrawlerHelper.app/TrawlerHelper") }) {
            const QString from = QStringLiteral(TRAWLER_BUILT_APP_DIR "/") + file;
            const QString to = app + QLatin1Char('/') + file;
            QDir().mkpath(QFileInfo(to).path());
            if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0
                && !QFile::copy(from, to))
                return false;
        }
        return true;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        return environment;
    }

    QString settingsPath() const
    {
        return home + QStringLiteral("/.config/com.bluepine.Trawler/defaults.json");
    }

    // Trawler's settings as a user left them: the agent off, the folder of files remembered (so
    // that a query names it: "report : in projects"), and whatever the scenario adds.
    bool writeSettings(const QVariantMap& more = {}) const
    {
        QVariantMap values { { QStringLiteral("showInMenuBar"), false },
            { QStringLiteral("bringToFrontHotKey"), false },
            { QStringLiteral("RememberedFolders"),
                QVariantMap { { folderName.toLower(), folder } } } };
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            values.insert(it.key(), it.value());
        return writeFile(
            settingsPath(), QJsonDocument(QJsonObject::fromVariantMap(values)).toJson());
    }

    // Files to find, by path relative to the folder; names ending in "/" are folders.
    bool makeFiles(const QStringList& names) const
    {
        for (const QString& name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            if (name.endsWith(QLatin1Char('/')) ? !QDir().mkpath(path) : !writeFile(path, "x"))
                return false;
        }
        return true;
    }

    // The processes running a program of this session's application folder.
    std::vector<pid_t> processesOf(const QString& program) const
    {
        std::vector<pid_t> found;
        const QString target = QFileInfo(program).absoluteFilePath();
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (number
                && QFile::symLinkTarget(QStringLiteral("/proc/") + entry + QStringLiteral("/exe"))
                    == target)
                found.push_back(pid);
        }
        return found;
    }

    // Ends what this session's programs left running (the agent is started detached).
    void endLeftovers() const
    {
        for (const QString& program : { app + QStringLiteral("/Trawler"), agent }) {
            for (const pid_t pid : processesOf(program))
                ::kill(pid, SIGKILL);
        }
    }

    static bool writeFile(const QString& path, const QByteArray& contents)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(contents) == contents.size();
    }

    QTemporaryDir root;
    const QString home;
    const QString folder;
    const QString app;
    const QString agent;
};

// The real Trawler of a session on a desktop, with its probe turned on.
class Trawler {
public:
    Trawler(const Session& session, Desktop& desktop)
        : session(session)
        , desktop(desktop)
    {
        QProcessEnvironment environment = session.environment();
        environment.insert(QStringLiteral("DISPLAY"), desktop.display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("TRAWLER_WINDOW_PROBE"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(session.home);
    }
    ~Trawler()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
        session.endLeftovers();
    }

    bool start()
    {
        if (!readsEverything)
            withoutReadingEverything(process);
        process.start(session.app + QStringLiteral("/Trawler"), {});
        return process.waitForStarted(10000);
    }

    // Whether Trawler, started as root, keeps root's power to read every folder; scenarios of
    // unreadable folders set it false before `start`.
    bool readsEverything = true;
    // A process started as root gives up that power before it runs (as a user has none).
    static void withoutReadingEverything(QProcess& process)
    {
        process.setChildProcessModifier([] {
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        });
    }
    // Whether a folder is unreadable to Trawler started so.
    static bool cannotList(const QString& folder)
    {
        QProcess list;
        withoutReadingEverything(list);
        list.start(QStringLiteral("ls"), { folder });
        return list.waitForFinished(10000) && list.exitCode() != 0;
    }

    // The probe's state now; empty when Trawler does not answer.
    State state()
    {
        QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(
            QDBusMessage::createMethodCall(QStringLiteral("com.bluepine.Trawler"),
                QStringLiteral("/WindowProbe"), QStringLiteral("com.bluepine.Trawler.WindowProbe"),
                QStringLiteral("State")),
            5000);
        if (!QTest::qWaitFor([&] { return call.isFinished(); }, 6000) || call.isError())
            return {};
        last = QJsonDocument::fromJson(call.reply().arguments().value(0).toString().toUtf8())
                   .object();
        return last;
    }

    // Polls the state until the condition holds or the deadline passes.
    bool waitFor(const std::function<bool(const State&)>& condition, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return condition(state()); }, timeoutMs);
    }

    // The first query window's part of a state.
    static QJsonObject queryWindow(const State& state)
    {
        for (const QJsonValue& window : state.value(QStringLiteral("windows")).toArray()) {
            const QJsonObject query = window[QStringLiteral("queryWindow")].toObject();
            if (!query.isEmpty())
                return query;
        }
        return {};
    }
    static QJsonObject queryTopLevel(const State& state)
    {
        for (const QJsonValue& window : state.value(QStringLiteral("windows")).toArray()) {
            if (window[QStringLiteral("queryWindow")].isObject())
                return window.toObject();
        }
        return {};
    }
    static xcb_window_t queryWindowId(const State& state)
    {
        return queryTopLevel(state)[QStringLiteral("windowId")].toString().toUInt();
    }

    // The window is open and active, ready to be typed into.
    bool waitUntilReady()
    {
        // A busy openbox now and then leaves a new window without the focus: the user then
        // clicks it.
        if (!waitFor([](const State& state) { return queryWindowId(state) != 0; }))
            return false;
        const xcb_window_t window = queryWindowId(last);
        if (!QTest::qWaitFor([&] { return desktop.activeWindow() == window; }, 3000))
            desktop.activateWindow(window);
        return waitFor([](const State& state) {
            const QJsonObject window = queryWindow(state);
            return window[QStringLiteral("query")][QStringLiteral("hasFocus")].toBool()
                && queryTopLevel(state)[QStringLiteral("active")].toBool();
        });
    }

    // No search waits for its delay and the last one has ended.
    static bool isIdle(const QJsonObject& window)
    {
        const QString progress = window[QStringLiteral("progress")].toString();
        return !window[QStringLiteral("query")][QStringLiteral("searchPending")].toBool()
            && !progress.isEmpty() && !progress.contains(QStringLiteral("Searching"));
    }

    // What the test saw last, for failure messages.
    QString describe() const
    {
        return QString::fromUtf8(QJsonDocument(last).toJson()) + QStringLiteral("\nOutput:\n")
            + QString::fromUtf8(output);
    }
    void readOutput() { output += process.readAll(); }

    const Session& session;
    Desktop& desktop;
    QProcess process;
    State last;
    QByteArray output;
};

inline QStringList rowNames(const QJsonObject& window)
{
    QStringList names;
    for (const QJsonValue& row : window[QStringLiteral("list")][QStringLiteral("rows")].toArray())
        names.append(row[QStringLiteral("name")].toString());
    names.sort();
    return names;
}

} // namespace scenario
