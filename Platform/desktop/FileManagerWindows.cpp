/*
 * Tracks which folders the file manager shows, and which was opened last, from a property it
 * publishes on the session bus. After `startFollowing`, change signals, a service watcher and
 * asynchronous reads all lead to `take`, which updates the history and calls the owner's callback.
 * The queries answer from that history once a first reading has arrived. Before that,
 * `openWindowLocations` asks the bus itself and `frontmostWindowLocation` has no answer. `mutex_`
 * guards the history, the callback and the `followed_` flag.
 */
#include "Platform/desktop/FileManagerWindows.h"

#include "Platform/Services.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QThread>
#include <QUrl>

namespace platform {

namespace {
    using WindowLocations = DBusFileManagerWindows::WindowLocations;

    // Absent when the value has another shape, which callers keep apart from an empty map, meaning
    // no open windows.
    std::optional<WindowLocations> readLocations(const QVariant& value)
    {
        // The reply to Get wraps the value in a variant of its own, while the map of
        // PropertiesChanged holds it directly; both are accepted.
        QVariant inner = value;
        if (inner.canConvert<QDBusVariant>())
            inner = inner.value<QDBusVariant>().variant();
        if (!inner.canConvert<QDBusArgument>())
            return std::nullopt;
        const QDBusArgument argument = inner.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sas}"))
            return std::nullopt;
        // Read entry by entry: a map type would sort the windows and lose the listed order.
        WindowLocations windows;
        argument.beginMap();
        while (!argument.atEnd()) {
            QString window;
            QStringList locations;
            argument.beginMapEntry();
            argument >> window >> locations;
            argument.endMapEntry();
            windows.append({ window, locations });
        }
        argument.endMap();
        return windows;
    }

    QString localFolder(const QString& location)
    {
        const QUrl url(location);
        if (!url.isLocalFile())
            return {};
        QString path = url.toLocalFile();
        if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return path;
    }

    QDBusMessage propertyRequest()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(DBusFileManagerWindows::serviceName,
            DBusFileManagerWindows::objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        // The service name doubles as the name of the interface that holds the property.
        get << DBusFileManagerWindows::serviceName << DBusFileManagerWindows::propertyName;
        // Asking an activatable name would start the file manager: only a running one answers.
        get.setAutoStartService(false);
        return get;
    }
} // namespace

// Receives the file manager's announcements on the thread that started following.
class FileManagerWindowsReceiver final : public QObject {
    Q_OBJECT
public:
    std::function<void(const QVariantMap&, const QStringList&)> onPropertiesChanged;

public Q_SLOTS:
    void propertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        if (interface == DBusFileManagerWindows::serviceName && onPropertiesChanged)
            onPropertiesChanged(changed, invalidated);
    }
};

// Compares the new listing with the last one to tell which window changed latest. If window A goes
// from [/a] to [/a, /b], /b becomes its current location and A gets the next clock value, which
// puts it in front. Returns whether the front folder or the folder list differs afterwards.
bool DBusFileManagerWindows::History::update(const WindowLocations& windows)
{
    const QString frontBefore = frontFolder();
    const QStringList foldersBefore = folders();
    // Windows listed for the first time count in the order listed: at the first reading the
    // window listed last is taken as the front one.
    QMap<QString, Window> history;
    // The map is built anew from the listing, so closed windows drop out; known ones carry over
    // their clock value and current location.
    for (const auto& [window, locations] : windows) {
        QStringList before;
        for (const auto& [known, shown] : windows_)
            if (known == window)
                before = shown;
        Window entry = history_.value(window);
        QString added;
        // With several new locations the last one listed wins.
        for (const QString& location : locations)
            if (!before.contains(location))
                added = location;
        // Only a new location advances the clock. A closed tab changes what the window shows, but
        // does not bring it to the front.
        if (!added.isEmpty()) {
            entry.changedAt = ++clock_;
            entry.current = added;
        } else if (!locations.contains(entry.current)) {
            // The location it showed went (a tab closed): it shows its first one now.
            entry.current = locations.value(0);
        }
        history.insert(window, entry);
    }
    windows_ = windows;
    history_ = std::move(history);
    return frontFolder() != frontBefore || folders() != foldersBefore;
}

QString DBusFileManagerWindows::History::frontFolder() const
{
    const Window* front = nullptr;
    for (auto window = history_.cbegin(); window != history_.cend(); ++window) {
        // Windows on a location without a local path are passed over, so an older window with a
        // local folder can be the front one.
        if (localFolder(window.value().current).isEmpty())
            continue;
        if (!front || window.value().changedAt > front->changedAt)
            front = &window.value();
    }
    return front ? localFolder(front->current) : QString();
}

DBusFileManagerWindows::DBusFileManagerWindows() = default;

// The receiver owns the watchers and is the context of the callbacks that capture `this`; deleting
// it ends them.
DBusFileManagerWindows::~DBusFileManagerWindows() { delete receiver_.data(); }

// In the order listed, each folder once even when several windows show it.
QStringList DBusFileManagerWindows::localFolders(const WindowLocations& windows)
{
    QStringList folders;
    for (const auto& [window, locations] : windows) {
        for (const QString& location : locations) {
            const QString path = localFolder(location);
            if (!path.isEmpty() && !folders.contains(path))
                folders.append(path);
        }
    }
    return folders;
}

// Absent before the first reading; an empty string afterwards means that no window shows a local
// folder.
std::optional<QString> DBusFileManagerWindows::frontmostWindowLocation()
{
    std::lock_guard lock(mutex_);
    if (!followed_)
        return std::nullopt;
    return history_.frontFolder();
}

// The lock is released before the bus is asked, so the blocking call, which may last up to
// `callTimeoutMs`, does not hold up `take`. The answer is not put into the history.
std::optional<QStringList> DBusFileManagerWindows::openWindowLocations()
{
    {
        std::lock_guard lock(mutex_);
        if (followed_)
            return history_.folders();
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    const auto running = bus.interface()->isServiceRegistered(serviceName);
    if (!running.isValid() || !running.value())
        return std::nullopt;
    const QDBusMessage reply = bus.call(propertyRequest(), QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const auto windows = readLocations(reply.arguments().constFirst());
    if (!windows)
        return std::nullopt;
    return localFolders(*windows);
}

void DBusFileManagerWindows::startFollowing(std::function<void()> changed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A second call does nothing while a receiver exists, and its callback is dropped.
    if (receiver_ || !bus.isConnected())
        return;
    {
        std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }
    auto* receiver = new FileManagerWindowsReceiver;
    // A QObject can only have a parent that lives in its own thread.
    if (QCoreApplication* application = QCoreApplication::instance();
        application && application->thread() == QThread::currentThread())
        receiver->setParent(application);
    receiver_ = receiver;
    receiver->onPropertiesChanged = [this](const QVariantMap& values, const QStringList& gone) {
        if (values.contains(propertyName)) {
            if (const auto windows = readLocations(values.value(propertyName)))
                take(windows);
        } else if (gone.contains(propertyName)) {
            // An invalidated property is announced without its value, which must then be read.
            fetch();
        }
    };
    bus.connect(serviceName, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"), receiver,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // A file manager that starts publishes its windows; one that quits takes them along.
    auto* names = new QDBusServiceWatcher(
        serviceName, bus, QDBusServiceWatcher::WatchForOwnerChange, receiver);
    QObject::connect(names, &QDBusServiceWatcher::serviceOwnerChanged, receiver,
        [this](const QString&, const QString&, const QString& owner) {
            // An empty new owner means that the service left the bus.
            if (owner.isEmpty())
                take(WindowLocations());
            else
                fetch();
        });
    // Read only after the signals are connected, so that a change in between is not missed.
    fetch();
}

void DBusFileManagerWindows::fetch()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(propertyRequest()), receiver_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver_,
        [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            // A reply in an unexpected shape leaves the last known windows in place; only an error
            // or an empty reply clears them.
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                if (const auto windows = readLocations(reply.arguments().constFirst()))
                    take(windows);
                return;
            }
            // No file manager, or one that publishes no windows: nothing open that Trawler
            // could know of.
            take(WindowLocations());
        });
}

void DBusFileManagerWindows::take(const std::optional<WindowLocations>& windows)
{
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex_);
        const bool first = !followed_;
        followed_ = true;
        // The first reading is announced even when it lists no windows, because the queries change
        // from absent to a known answer.
        if (!history_.update(windows.value_or(WindowLocations())) && !first)
            return;
        changed = changed_;
    }
    // Called without the lock, since the callback may well query this object, which takes `mutex_`
    // again.
    if (changed)
        changed();
}

std::shared_ptr<FileManagerWindows> fileManagerWindows()
{
    if (auto windows = services().fileManagerWindows)
        return windows;
    // One shared instance, so that all callers see the same history; following still has to be
    // started on it.
    static const auto fallback = std::make_shared<DBusFileManagerWindows>();
    return fallback;
}

} // namespace platform

#include "FileManagerWindows.moc"
