/*
 * Obtains hot keys through the desktop portal, with one session entry per id that moves from
 * CreatingSession through Binding to Bound, or to Failed. grab starts the chain, the first
 * Response brings the session handle and triggers BindShortcuts, and the second marks the shortcut
 * as bound, after which Activated signals run the callback. requests_ leads from a request object
 * back to its id, and pendingRequest tells whether an answer still belongs to the current entry.
 * Releasing waits for a turn of the event loop, so the loop must be running.
 */
#include "TrawlerHelper/HotKeyStatusMenuHelper/PortalKeyGrabber.h"

#include "TrawlerHelper/HotKeyStatusMenuHelper/KeySymbols.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/SystemLog.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QKeySequence>
#include <QTimer>

namespace helper {

namespace {
    const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
    const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

    QString text(QKeyCombination combination)
    {
        return QKeySequence(combination).toString(QKeySequence::PortableText);
    }

    // The portal has sent the handle both as a string and as an object path.
    QString pathValue(const QVariant& value)
    {
        if (value.userType() == qMetaTypeId<QDBusObjectPath>())
            return value.value<QDBusObjectPath>().path();
        return value.toString();
    }
} // namespace

// Writes the D-Bus structure (sa{sv}). The field order is part of the wire format and must match
// the reading operator.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalKeyGrabber::PortalKeyGrabber()
{
    // QtDBus can marshal a custom type only after it is registered, and bindShortcut sends a list
    // of these.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // The slot's argument types are looked up by name: they must be known before connecting.
    qRegisterMetaType<QDBusObjectPath>();
    // One subscription serves all sessions; onActivated sorts the presses by id and handle.
    if (!QDBusConnection::sessionBus().connect(service, path, interface,
            QStringLiteral("Activated"), this,
            SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap))))
        SystemLog::write(QStringLiteral("The global-shortcuts portal cannot be heard."));
}

PortalKeyGrabber::~PortalKeyGrabber()
{
    for (const auto& [id, session] : sessions_) {
        if (!session.handle.isEmpty())
            closeSession(session.handle);
    }
}

QString PortalKeyGrabber::triggerText(QKeyCombination combination)
{
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    // Ctrl+Shift+F5 becomes "CTRL+SHIFT+F5". A key without a symbol falls back to Qt's own name
    // for it.
    const auto keysym = keysymForKey(combination.key());
    parts << (keysym ? keysymName(*keysym)
                     : QKeySequence(combination.key()).toString(QKeySequence::PortableText));
    return parts.join(QLatin1Char('+'));
}

// False from the moment of ungrab, although the portal session may stay open until finishRelease
// runs.
bool PortalKeyGrabber::isBound(const QString& id) const
{
    const auto it = sessions_.find(id);
    return it != sessions_.end() && it->second.stage == Stage::Bound && !it->second.releasing;
}

void PortalKeyGrabber::grab(
    const QString& id, QKeyCombination combination, std::function<void()> pressed)
{
    if (auto it = sessions_.find(id); it != sessions_.end()) {
        // Broken and made again with the same keys (every change of the settings does that):
        // keep the session, so the desktop is not asked again.
        if (it->second.combination == combination && it->second.stage != Stage::Failed) {
            // The stage is left alone, so a session still being created or bound carries on and
            // will use the new callback. A failed one does not get here: grabbing the same keys
            // again makes a new attempt.
            it->second.pressed = std::move(pressed);
            it->second.releasing = false;
            return;
        }
        if (!it->second.handle.isEmpty())
            closeSession(it->second.handle);
        sessions_.erase(it);
    }
    Session session;
    session.combination = combination;
    session.pressed = std::move(pressed);
    // The entry has to be in the map before createSession, because call looks it up with at(),
    // which throws for an unknown id.
    sessions_.emplace(id, std::move(session));
    createSession(id);
}

void PortalKeyGrabber::ungrab(const QString& id)
{
    const auto it = sessions_.find(id);
    if (it == sessions_.end() || it->second.releasing)
        return;
    // Presses stop at once, since onActivated checks this flag, but the session is closed only on
    // the next turn of the event loop. A grab with the same combination before then clears the
    // flag and keeps the session.
    it->second.releasing = true;
    QTimer::singleShot(0, this, [this, id] { finishRelease(id); });
}

void PortalKeyGrabber::finishRelease(const QString& id)
{
    const auto it = sessions_.find(id);
    // The id was grabbed again, or an earlier timer has already removed the entry.
    if (it == sessions_.end() || !it->second.releasing)
        return;
    if (!it->second.handle.isEmpty())
        closeSession(it->second.handle);
    // A session still being made is closed when its answer comes (see onResponse).
    sessions_.erase(it);
}

QString PortalKeyGrabber::nextToken()
{
    return QStringLiteral("trawlerhelper%1").arg(++tokenCounter_);
}

QString PortalKeyGrabber::requestPath(const QString& token) const
{
    // The portal derives the request object from the caller's unique bus name, without the colon
    // and with dots as underscores. For ":1.42" and the token trawlerhelper3 the path ends in
    // "/request/1_42/trawlerhelper3".
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void PortalKeyGrabber::watchRequest(const QString& requestPath, const QString& id)
{
    requests_[requestPath] = id;
    QDBusConnection::sessionBus().connect(service, requestPath, requestInterface,
        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
}

void PortalKeyGrabber::forgetRequest(const QString& requestPath)
{
    requests_.erase(requestPath);
    QDBusConnection::sessionBus().disconnect(service, requestPath, requestInterface,
        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
}

// Sends a portal request whose answer comes as the Response signal of `requestPath`; the
// signal is watched before the call, so it cannot come too early.
void PortalKeyGrabber::call(
    const QString& id, const QString& requestPath, const QDBusMessage& message)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fail(id, QStringLiteral("there is no session bus"));
        return;
    }
    // Marks this as the one request the entry waits for; answers to earlier requests no longer
    // match and are dropped.
    sessions_.at(id).pendingRequest = requestPath;
    watchRequest(requestPath, id);
    // The reply to the call only says whether the request was accepted and under which path. The
    // outcome arrives separately in onResponse.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, id, requestPath](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *call;
            if (reply.isError()) {
                // After an error no Response will follow, so the watch ends here. The entry fails
                // only if it still waits for this request; the id may have been released or
                // grabbed anew in the meantime.
                forgetRequest(requestPath);
                const auto it = sessions_.find(id);
                if (it != sessions_.end() && it->second.pendingRequest == requestPath)
                    fail(id,
                        QStringLiteral("the desktop offers no global-shortcuts portal (%1)")
                            .arg(reply.error().message()));
                return;
            }
            // Older portals chose the request object themselves.
            const QString actual = reply.value().path();
            // If the Response was already handled, its request is gone from requests_ and must not
            // be watched again.
            if (actual != requestPath && requests_.count(requestPath)) {
                forgetRequest(requestPath);
                watchRequest(actual, id);
                if (auto it = sessions_.find(id);
                    it != sessions_.end() && it->second.pendingRequest == requestPath)
                    it->second.pendingRequest = actual;
            }
        });
}

void PortalKeyGrabber::createSession(const QString& id)
{
    const QString token = nextToken();
    QDBusMessage message
        = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CreateSession"));
    // Two different tokens: the first names the request object and so must be the one given to
    // requestPath, the second names the session object. The session's path is taken from the
    // answer, not computed.
    message << QVariantMap { { QStringLiteral("handle_token"), token },
        { QStringLiteral("session_handle_token"), nextToken() } };
    call(id, requestPath(token), message);
}

void PortalKeyGrabber::bindShortcut(const QString& id, Session& session)
{
    const QString token = nextToken();
    // The shortcut carries the same id as the map entry, which is how onActivated finds its way
    // back. The trigger is only a preference; the desktop may assign other keys.
    const QList<PortalShortcut> shortcuts { { id,
        { { QStringLiteral("description"), QStringLiteral("Bring Trawler to the front") },
            { QStringLiteral("preferred_trigger"), triggerText(session.combination) } } } };
    QDBusMessage message
        = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("BindShortcuts"));
    message << QVariant::fromValue(QDBusObjectPath(session.handle))
            << QVariant::fromValue(shortcuts) << QString()
            << QVariantMap { { QStringLiteral("handle_token"), token } };
    call(id, requestPath(token), message);
}

void PortalKeyGrabber::closeSession(const QString& handle)
{
    QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(service, handle, sessionInterface, QStringLiteral("Close")));
}

void PortalKeyGrabber::fail(const QString& id, const QString& why)
{
    const auto it = sessions_.find(id);
    if (it == sessions_.end())
        return;
    Session& session = it->second;
    SystemLog::write(QStringLiteral("The hot key %1 is unavailable: %2. The tray icon still works.")
                         .arg(text(session.combination), why));
    // The entry stays in the map as Failed, so isBound is false and a later grab replaces it.
    // Clearing pendingRequest makes a late answer count as given up, and clearing the handle keeps
    // the session from being closed twice.
    session.stage = Stage::Failed;
    session.pendingRequest.clear();
    if (!session.handle.isEmpty())
        closeSession(session.handle);
    session.handle.clear();
}

void PortalKeyGrabber::onResponse(
    uint response, const QVariantMap& results, const QDBusMessage& message)
{
    const QString request = message.path();
    const auto found = requests_.find(request);
    if (found == requests_.end())
        return;
    // A copy, because forgetRequest erases the entry that the iterator points to.
    const QString id = found->second;
    forgetRequest(request);
    const QString createdHandle = pathValue(results.value(QStringLiteral("session_handle")));

    const auto it = sessions_.find(id);
    if (it == sessions_.end() || it->second.pendingRequest != request) {
        // Given up meanwhile: a session made for it is not wanted any more.
        if (!createdHandle.isEmpty())
            closeSession(createdHandle);
        return;
    }
    Session& session = it->second;
    session.pendingRequest.clear();
    // The portal answers 0 for success, 1 when the user cancelled and other values when the
    // request ended in some other way.
    if (response != 0) {
        fail(id,
            response == 1 ? QStringLiteral("the request was declined")
                          : QStringLiteral("the desktop refused it"));
        return;
    }
    if (session.stage == Stage::CreatingSession) {
        if (createdHandle.isEmpty()) {
            fail(id, QStringLiteral("the portal made no session"));
            return;
        }
        session.handle = createdHandle;
        // Handle and stage are set before bindShortcut, which sends the handle. Without a bus the
        // call fails at once and sets Failed, which a later assignment would overwrite.
        session.stage = Stage::Binding;
        bindShortcut(id, session);
    } else if (session.stage == Stage::Binding) {
        session.stage = Stage::Bound;
    }
}

void PortalKeyGrabber::onActivated(
    const QDBusObjectPath& sessionHandle, const QString& shortcutId, qulonglong, const QVariantMap&)
{
    // A press counts only for a bound entry that is not being released and whose handle matches,
    // so a late signal from a session since replaced under the same id is ignored.
    const auto it = sessions_.find(shortcutId);
    if (it == sessions_.end() || it->second.releasing || it->second.stage != Stage::Bound
        || it->second.handle != sessionHandle.path())
        return;
    // A copy: the action may change the bindings.
    const std::function<void()> pressed = it->second.pressed;
    pressed();
}

} // namespace helper
