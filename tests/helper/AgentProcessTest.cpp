// The built agent as a program of its own: one copy at a time, Quit, and on a virtual X server
// the tray icon (through a stand-in for the desktop's tray host) and the real key grab.
#include "AppBundleFixture.h"
#include "FakeTrawler.h"
#include "Platform/foundation/DistributedNotificationCenter.h"
#include "QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using testsupport::AppBundleFixture;
using testsupport::FakeTrawler;

namespace {
const QString agentName = QStringLiteral("com.bluepine.TrawlerHelper");
const QString ensureWindow = QStringLiteral("com.bluepine.Trawler.EnsureQueryWindowIsOpen");

// A call whose answer is awaited with the event loop running: the fakes that the other side
// may call meanwhile live on this thread, so a blocking call could leave both sides waiting.
QDBusMessage callAndWait(const QDBusMessage& message)
{
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, 5000);
    if (!QTest::qWaitFor([&] { return call.isFinished(); }, 10000))
        return QDBusMessage();
    return call.reply();
}

bool isOwned(const QString& name)
{
    const auto reply = QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}

// The tray host's registry, as desktops that show tray icons over the bus offer it.
class StatusNotifierWatcherObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList registeredItems() const { return items; }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    QStringList items;

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service) { items.append(service); }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) { }
};

// The registry on a bus connection of its own, as another process would be. The connection goes
// after the object: Qt's D-Bus thread deletes a connection once its last holder lets go of it,
// and tells each object still connected to it, asking for its meta-object, which must not happen
// while this thread is destroying that object.
class FakeStatusNotifierWatcher {
public:
    ~FakeStatusNotifierWatcher()
    {
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(connectionName);
    }
    bool start()
    {
        return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &registry,
                   QDBusConnection::ExportAllContents)
            && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    const QStringList& items() const { return registry.items; }

private:
    static inline const QString connectionName = QStringLiteral("fake-watcher");
    // Declared in this order: the object is destroyed first.
    QDBusConnection bus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    StatusNotifierWatcherObject registry;
};

// A virtual X server of its own, on the first free display.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        server.start(xvfb,
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("640x480x24") });
        while (server.waitForReadyRead(10000)) {
            buffered += server.readAllStandardOutput();
            if (buffered.contains('\n')) {
                name = QStringLiteral(":") + QString::fromLatin1(buffered.trimmed());
                break;
            }
        }
    }
    ~VirtualDisplay()
    {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(5000);
    }
    bool isRunning() const { return !name.isEmpty(); }

    // Presses and releases `key` with the keys of `held` held down, as a user at the keyboard
    // would. A lock key (Num Lock, Caps Lock) pressed alone turns its lock on or off.
    bool press(std::initializer_list<xcb_keysym_t> held, xcb_keysym_t key) const
    {
        xcb_connection_t* connection = xcb_connect(name.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
        const auto keycode = [&](xcb_keysym_t keysym) -> xcb_keycode_t {
            xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
            const xcb_keycode_t code = codes ? *codes : XCB_NO_SYMBOL;
            std::free(codes);
            return code;
        };
        std::vector<xcb_keycode_t> down;
        for (const xcb_keysym_t keysym : held)
            down.push_back(keycode(keysym));
        const xcb_keycode_t pressed = keycode(key);
        const bool found = pressed != XCB_NO_SYMBOL
            && std::find(down.begin(), down.end(), XCB_NO_SYMBOL) == down.end();
        if (found) {
            const auto input = [&](std::uint8_t type, xcb_keycode_t code) {
                xcb_test_fake_input(connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            };
            for (const xcb_keycode_t code : down)
                input(XCB_KEY_PRESS, code);
            input(XCB_KEY_PRESS, pressed);
            input(XCB_KEY_RELEASE, pressed);
            for (auto code = down.rbegin(); code != down.rend(); ++code)
                input(XCB_KEY_RELEASE, *code);
            std::free(
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        xcb_key_symbols_free(symbols);
        xcb_disconnect(connection);
        return found;
    }

    // The modifier state of the keyboard now, locks included (as the X server reports it with
    // the pointer); none when the server cannot be reached.
    std::optional<std::uint16_t> modifiers() const
    {
        xcb_connection_t* connection = xcb_connect(name.toLatin1().constData(), nullptr);
        std::optional<std::uint16_t> state;
        if (!xcb_connection_has_error(connection)) {
            const xcb_window_t root
                = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            if (auto* reply = xcb_query_pointer_reply(
                    connection, xcb_query_pointer(connection, root), nullptr)) {
                state = reply->mask;
                std::free(reply);
            }
        }
        xcb_disconnect(connection);
        return state;
    }

    QString name;

private:
    QProcess server;
    QByteArray buffered;
};

// The agent copied into the fixture's application folder and started from there. It is quit
// (or, failing that, killed) when the test ends.
class AgentProcess {
public:
    explicit AgentProcess(const QString& program, const QString& display = QString(),
        const QString& busAddress = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!busAddress.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {});
    }
    ~AgentProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        quit();
        if (!QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; }, 5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    static void quit()
    {
        callAndWait(QDBusMessage::createMethodCall(
            agentName, QStringLiteral("/"), agentName, QStringLiteral("Quit")));
    }
    QString output()
    {
        log += process.readAll();
        return QString::fromUtf8(log);
    }

    QProcess process;

private:
    QByteArray log;
};

class AgentProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (the tests run under dbus-run-session)";
        ASSERT_TRUE(bundle.writeInfo());
        ASSERT_TRUE(bundle.installFakeTrawler());
        ASSERT_TRUE(bundle.installAgent(QStringLiteral(TRAWLER_BUILT_AGENT)));
    }

    AppBundleFixture bundle;
};
} // namespace

TEST_F(AgentProgram, ASecondCopyLeavesAndQuitEndsTheAgent)
{
    ASSERT_TRUE(AppBundleFixture::writeTrawlerSettings({}));
    AgentProcess first(bundle.agentExecutable);
    ASSERT_TRUE(QTest::qWaitFor([] { return isOwned(agentName); }, 10000))
        << qPrintable(first.output());

    AgentProcess second(bundle.agentExecutable);
    ASSERT_TRUE(second.process.waitForFinished(10000));
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.output().contains(QStringLiteral("Another copy")))
        << qPrintable(second.output());
    EXPECT_EQ(first.process.state(), QProcess::Running);

    AgentProcess::quit();
    ASSERT_TRUE(first.process.waitForFinished(10000));
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(isOwned(agentName));
}

TEST_F(AgentProgram, WithoutASessionBusTheAgentLeaves)
{
    // Nobody could find or quit it, and every start of Trawler would add another copy.
    AgentProcess agent(
        bundle.agentExecutable, QString(), QStringLiteral("unix:path=/nonexistent/bus"));
    ASSERT_TRUE(agent.process.waitForFinished(10000));
    EXPECT_EQ(agent.process.exitCode(), 0);
    EXPECT_TRUE(agent.output().contains(QStringLiteral("No session bus")))
        << qPrintable(agent.output());
}

TEST_F(AgentProgram, TheAgentLeavesWhenItsSessionBusGoes)
{
    // A bus of the test's own, ended while the agent runs (as ./run.sh's private bus ends with
    // Trawler, or a session at logout).
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QString address = QString::fromLatin1(daemon.readLine().trimmed());
    ASSERT_FALSE(address.isEmpty());
    ASSERT_TRUE(AppBundleFixture::writeTrawlerSettings({}));
    AgentProcess agent(bundle.agentExecutable, QString(), address);
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("own-bus"));
        const auto owned = [&] {
            const auto reply = bus.interface()->isServiceRegistered(agentName);
            return reply.isValid() && reply.value();
        };
        EXPECT_TRUE(QTest::qWaitFor(owned, 10000)) << qPrintable(agent.output());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("own-bus"));
    daemon.terminate();
    ASSERT_TRUE(daemon.waitForFinished(5000));
    ASSERT_TRUE(agent.process.waitForFinished(10000)) << qPrintable(agent.output());
    EXPECT_TRUE(agent.output().contains(QStringLiteral("The session bus has gone")))
        << qPrintable(agent.output());
}

TEST_F(AgentProgram, OnAnXServerTheTrayIconAndTheHotKeyBringTrawlerForward)
{
    VirtualDisplay display;
    if (!display.isRunning())
        GTEST_SKIP() << "no Xvfb";
    FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());
    FakeTrawler trawler;
    ASSERT_TRUE(trawler.start());
    int ensureWindowPosts = 0;
    auto& center = platform::DistributedNotificationCenter::defaultCenter();
    const auto token = center.addObserver(ensureWindow, [&] { ++ensureWindowPosts; });
    ASSERT_TRUE(AppBundleFixture::writeTrawlerSettings({ { QStringLiteral("showInMenuBar"), true },
        { QStringLiteral("bringToFrontHotKey"), true } }));

    AgentProcess agent(bundle.agentExecutable, display.name);
    // The icon registers after the hot key is bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 10000))
        << qPrintable(agent.output());
    const QString item = watcher.items().first().section(QLatin1Char('/'), 0, 0);
    QDBusMessage getAll
        = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    getAll << QStringLiteral("org.kde.StatusNotifierItem");
    const QDBusMessage properties = callAndWait(getAll);
    ASSERT_EQ(properties.type(), QDBusMessage::ReplyMessage)
        << qPrintable(properties.errorMessage());
    const auto values = qdbus_cast<QVariantMap>(properties.arguments().value(0));
    EXPECT_EQ(values.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(
        values.value(QStringLiteral("Category")).toString(), QStringLiteral("ApplicationStatus"));
    EXPECT_EQ(values.value(QStringLiteral("Title")).toString(), QStringLiteral("TrawlerHelper"));
    EXPECT_FALSE(values.value(QStringLiteral("IconName")).toString().isEmpty()
        && !values.contains(QStringLiteral("IconPixmap")));

    // A click on the icon.
    QDBusMessage click = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    click << 0 << 0;
    callAndWait(click);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return trawler.activations() == 1 && ensureWindowPosts == 1; }, 10000))
        << qPrintable(agent.output());

    // Ctrl+F1 on the keyboard.
    ASSERT_TRUE(display.press({ XK_Control_L }, XK_F1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return trawler.activations() == 2 && ensureWindowPosts == 2; }, 10000))
        << qPrintable(agent.output());
    center.removeObserver(token);
}

// X counts Num Lock and Caps Lock as modifiers: the hot key is grabbed once for each of their
// states, and a press with either lock on still brings Trawler forward. (Not Ctrl+Alt with a
// function key: the X server takes those for switching consoles.)
TEST_F(AgentProgram, OnAnXServerTheHotKeyWorksWhateverTheLockKeys)
{
    VirtualDisplay display;
    if (!display.isRunning())
        GTEST_SKIP() << "no Xvfb";
    FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());
    FakeTrawler trawler;
    ASSERT_TRUE(trawler.start());
    ASSERT_TRUE(AppBundleFixture::writeTrawlerSettings(
        { { QStringLiteral("showInMenuBar"), true }, { QStringLiteral("bringToFrontHotKey"), true },
            { QStringLiteral("hotKeyShortcut"), QStringLiteral("Ctrl+Alt+K") } }));
    AgentProcess agent(bundle.agentExecutable, display.name);
    // The icon registers after the hot key is bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 10000))
        << qPrintable(agent.output());

    const auto locksAre = [&](std::uint16_t locks) {
        return QTest::qWaitFor(
            [&] {
                const auto state = display.modifiers();
                return state && (*state & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)) == locks;
            },
            5000);
    };
    // Each step turns one lock on or off: none, Num Lock, both, Caps Lock, none.
    const struct {
        xcb_keysym_t toggle;
        std::uint16_t locks;
    } steps[] = { { 0, 0 }, { XK_Num_Lock, XCB_MOD_MASK_2 },
        { XK_Caps_Lock, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK }, { XK_Num_Lock, XCB_MOD_MASK_LOCK },
        { XK_Caps_Lock, 0 } };
    int expected = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.locks);
        if (step.toggle) {
            ASSERT_TRUE(display.press({}, step.toggle));
        }
        ASSERT_TRUE(locksAre(step.locks));
        ASSERT_TRUE(display.press({ XK_Control_L, XK_Alt_L }, XK_k));
        ++expected;
        EXPECT_TRUE(QTest::qWaitFor([&] { return trawler.activations() == expected; }, 10000))
            << qPrintable(agent.output());
        expected = trawler.activations();
    }
}

TEST_F(AgentProgram, OnAnXServerAKeyTakenByAnotherProgramIsLogged)
{
    VirtualDisplay display;
    if (!display.isRunning())
        GTEST_SKIP() << "no Xvfb";
    // Another program holds Ctrl+F1.
    xcb_connection_t* other = xcb_connect(display.name.toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* f1 = xcb_key_symbols_get_keycode(symbols, XK_F1);
    const xcb_keycode_t f1Code = f1 ? *f1 : XCB_NO_SYMBOL;
    std::free(f1);
    xcb_key_symbols_free(symbols);
    ASSERT_NE(f1Code, XCB_NO_SYMBOL);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    ASSERT_EQ(xcb_request_check(other,
                  xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL, f1Code,
                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        nullptr);

    ASSERT_TRUE(
        AppBundleFixture::writeTrawlerSettings({ { QStringLiteral("bringToFrontHotKey"), true } }));
    AgentProcess agent(bundle.agentExecutable, display.name);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return agent.output().contains(
                QStringLiteral("The hot key Ctrl+F1 is taken by another program."));
        },
        10000))
        << qPrintable(agent.output());
    EXPECT_EQ(agent.process.state(), QProcess::Running);
    // No half grab is kept (one that would act only with NumLock or CapsLock on): each of these
    // combinations is free for the other program.
    for (const std::uint16_t locks : { XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK }) {
        const bool grabbed = QTest::qWaitFor(
            [&] {
                xcb_generic_error_t* error = xcb_request_check(other,
                    xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | locks, f1Code,
                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                std::free(error);
                return error == nullptr;
            },
            10000);
        EXPECT_TRUE(grabbed) << "lock mask " << locks << "\n" << qPrintable(agent.output());
    }
    xcb_disconnect(other);
}

#include "AgentProcessTest.moc"
