/*
 * Drives the agent from start to quit. At launch it adds Trawler's settings, starts the folder
 * watch, listens for changed preferences, and then sets up the hot key and tray icon from those
 * settings. The hot key, a click on the icon and the opening of its menu all meet in
 * hotKeyPressed, which calls Trawler over the session bus or launches it. Folder changes go
 * through a single-shot timer to a check that may ask the agent to terminate.
 */
#include "TrawlerHelper/HotKeyStatusMenuHelper/AppDelegate.h"

#include "TrawlerHelper/HotKeyStatusMenuHelper/AgentIcon.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/SystemLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>

namespace helper {

namespace {
    QString deletingLastPathComponent(QString path)
    {
        // Trailing slashes are not a component: "/a/b//" becomes "/a/b" and then gives "/a". One
        // character is kept, so "//" ends as "/".
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (path == QLatin1String("/"))
            return path;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return QString();
        return slash == 0 ? QStringLiteral("/") : path.left(slash);
    }

    // The folders from `top` down to `bottom`, both included, when `bottom` lies below `top`.
    QStringList foldersDownTo(const QString& top, const QString& bottom)
    {
        QStringList folders { top };
        // The closing slash makes the test respect whole names: "/a/bc" does not lie below "/a/b".
        const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
        if (!bottom.startsWith(prefix))
            return folders;
        // Starting from an empty string at the root avoids "//opt". With top "/opt" and bottom
        // "/opt/A/B" the list is "/opt", "/opt/A", "/opt/A/B".
        QString folder = top == QLatin1String("/") ? QString() : top;
        for (const QString& component :
            bottom.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            folder += QLatin1Char('/') + component;
            folders.append(folder);
        }
        return folders;
    }

    bool isRunning(const QString& busName)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        const auto reply = bus.interface()->isServiceRegistered(busName);
        return reply.isValid() && reply.value();
    }
} // namespace

// The path is cleaned because the later path arithmetic counts components in the text alone.
// defaults_ is declared before binder_, so it is already built when handed over.
AppDelegate::AppDelegate(QString bundlePath, std::unique_ptr<KeyGrabber> grabber, QObject* parent)
    : QObject(parent)
    , bundlePath_(QDir::cleanPath(bundlePath))
    , binder_(defaults_, std::move(grabber))
{
    moveCheck_.setSingleShot(true);
    moveCheck_.setInterval(eventLatencyMs);
    connect(&moveCheck_, &QTimer::timeout, this, &AppDelegate::quitIfPathToParentAppChanged);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // Trawler's settings must be added before setupHotKey and setupStatusItem read them.
    addParentAppPrefs();
    initMonitor(pathToParentAppLocation());
    bundlePathAtStartup_ = bundlePath_;
    notifications_.observe(PreferencesChangedNotification, [this] { preferencesChanged(); });
    setupHotKey();
    setupStatusItem();
}

QString AppDelegate::deletingLastPathComponents(const QString& path, int count)
{
    QString result = path;
    for (int i = 0; i < count; ++i)
        result = deletingLastPathComponent(result);
    return result;
}

QString AppDelegate::pathToParentApp() const { return deletingLastPathComponents(bundlePath_, 3); }

QString AppDelegate::pathToParentAppLocation() const
{
    return deletingLastPathComponents(pathToParentApp(), 1);
}

std::optional<QJsonObject> AppDelegate::parentAppInfo() const
{
    const QString path = deletingLastPathComponents(bundlePath_, 2) + QStringLiteral("/Info.json");
    QFile file(path);
    QJsonDocument document;
    // Reads at most 1 MiB; a longer file is cut off, does not parse, and is then treated like a
    // missing one.
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
        document = QJsonDocument::fromJson(file.read(1 << 20));
    if (!document.isObject()) {
        SystemLog::write(QStringLiteral("Couldn't load parent app info.plist %1").arg(path));
        return std::nullopt;
    }
    return document.object();
}

std::optional<QString> AppDelegate::bundleIdentifier(const std::optional<QJsonObject>& info)
{
    if (!info)
        return std::nullopt;
    // It names a settings folder and a bus name: only a well-formed reverse-domain name will do.
    static const QRegularExpression wellFormed(
        QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)+$"));
    // A missing or non-text entry gives an empty string, which the pattern refuses, as it does a
    // name without a dot such as "trawler".
    const QString identifier = info->value(QStringLiteral("CFBundleIdentifier")).toString();
    if (identifier.size() > 255 || !wellFormed.match(identifier).hasMatch())
        return std::nullopt;
    return identifier;
}

std::optional<QString> AppDelegate::parentAppBundleID() const
{
    return bundleIdentifier(parentAppInfo());
}

QString AppDelegate::parentExecutablePath(const std::optional<QJsonObject>& info) const
{
    const QString application = pathToParentApp();
    QString name = info ? info->value(QStringLiteral("CFBundleExecutable")).toString() : QString();
    // A plain file name inside the application folder, nothing that leads out of it.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
        || name == QLatin1String("."))
        name = QFileInfo(application).completeBaseName();
    return application + QLatin1Char('/') + name;
}

void AppDelegate::addParentAppPrefs()
{
    if (const auto identifier = parentAppBundleID(); identifier && !identifier->isEmpty())
        defaults_.addSuite(*identifier);
}

void AppDelegate::setupHotKey()
{
    // Binds when the setting is on but does not unbind when it is off; preferencesChanged breaks
    // the old binding before calling this.
    defaults_.registerDefaults({ { HotKeyShortcut, DefaultHotKeyShortcut } });
    if (defaults_.boolForKey(BringToFrontHotKey))
        binder_.bind(HotKeyShortcut, [this] { hotKeyPressed(); });
}

void AppDelegate::setupStatusItem()
{
    if (!defaults_.boolForKey(ShowInMenuBar)) {
        // The icon goes before the menu, because it refers to the menu without owning it. The
        // member order gives the same sequence on destruction.
        statusBarItem_.reset();
        statusMenu_.reset();
        return;
    }
    // This runs again at each change of the preferences; an icon that is already there stays as it
    // is.
    if (statusBarItem_)
        return;
    statusMenu_ = std::make_unique<QMenu>();
    connect(statusMenu_.get(), &QMenu::aboutToShow, this, &AppDelegate::menuWillOpen);
    statusBarItem_ = std::make_unique<QSystemTrayIcon>(agentIcon());
    statusBarItem_->setToolTip(QStringLiteral("Trawler"));
    statusBarItem_->setContextMenu(statusMenu_.get());
    connect(statusBarItem_.get(), &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
            // A context click opens the menu, which reports itself.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick)
                hotKeyPressed();
        });
    statusBarItem_->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !reportedMissingTray_) {
        reportedMissingTray_ = true;
        SystemLog::write(
            QStringLiteral("The desktop shows no tray icons; the icon appears once it does."));
    }
}

void AppDelegate::menuWillOpen() { hotKeyPressed(); }

void AppDelegate::hotKeyPressed()
{
    // Read once and passed on, so that the identifier and the launch path come from the same
    // contents.
    const auto info = parentAppInfo();
    const auto identifier = bundleIdentifier(info);
    // Without a usable identifier there is no bus name to ask for, so this case launches too.
    if (!identifier || !isRunning(*identifier)) {
        launchParentApp(info);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage activate = QDBusMessage::createMethodCall(
        *identifier, QStringLiteral("/"), *identifier, QStringLiteral("Activate"));
    // The call is asynchronous, so a slow Trawler does not block the agent. The watcher deletes
    // itself when finished, or goes with this object.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(activate), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (call->isError())
            SystemLog::write(
                QStringLiteral("Trawler did not come forward: ") + call->error().message());
    });
    // Sent after the call on the same connection, so it arrives after it.
    notifications_.post(EnsureQueryWindowIsOpenNotification);
}

void AppDelegate::launchParentApp(const std::optional<QJsonObject>& info)
{
    QProcess process;
    process.setProgram(parentExecutablePath(info));
    process.setWorkingDirectory(QDir::homePath());
    // Started detached, so Trawler outlives both this local object and the agent.
    if (!process.startDetached())
        SystemLog::write(process.errorString());
}

void AppDelegate::preferencesChanged()
{
    SystemLog::write(QStringLiteral("Load prefs."));
    // The order matters: fresh values first, then the old binding is dropped, then both setups
    // run. A changed shortcut thus replaces the old one, and a disabled one stays unbound.
    defaults_.synchronize();
    binder_.breakBinding(HotKeyShortcut);
    setupHotKey();
    setupStatusItem();
}

void AppDelegate::initMonitor(const QString& path)
{
    // Deleting the old watcher drops its watches, so a repeated call starts afresh; on the first
    // call the pointer is null.
    delete fsWatcher_;
    fsWatcher_ = new QFileSystemWatcher(this);
    // Watches do not reach below their folder, so each folder on the way down has its own.
    watchedFolders_ = foldersDownTo(QDir::cleanPath(path), bundlePath_);
    for (const QString& folder : watchedFolders_) {
        if (QFileInfo(folder).isDir())
            fsWatcher_->addPath(folder);
    }
    // The first change starts the wait; later ones join it rather than push it back.
    connect(fsWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        // With a latency of 2000 ms, changes at 0, 500 and 1900 ms lead to one check at about 2000
        // ms.
        if (!moveCheck_.isActive())
            moveCheck_.start();
    });
}

void AppDelegate::quitIfPathToParentAppChanged()
{
    // Existence at the startup path is what counts, so a folder moved away and back before the
    // check does not end the agent.
    if (!QFileInfo::exists(bundlePathAtStartup_)) {
        SystemLog::write(QStringLiteral("App Moved. Will Quit."));
        Q_EMIT terminateRequested();
        return;
    }
    // A folder moved away and back, or made anew, lost its watch: watch it again.
    const QStringList watched = fsWatcher_ ? fsWatcher_->directories() : QStringList();
    for (const QString& folder : watchedFolders_) {
        // Folders that are absent now are passed over and tried again at the next check.
        if (fsWatcher_ && !watched.contains(folder) && QFileInfo(folder).isDir())
            fsWatcher_->addPath(folder);
    }
}

} // namespace helper
