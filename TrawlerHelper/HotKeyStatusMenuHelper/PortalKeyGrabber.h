#pragma once

#include "TrawlerHelper/HotKeyStatusMenuHelper/KeyGrabber.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <map>

namespace helper {

// One shortcut as the global-shortcuts portal takes and reports it: an id and its properties
// ("description", "preferred_trigger", "trigger_description").
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// Hot keys on Wayland, where no program may grab keys: the desktop's global-shortcuts portal
// binds them, in one portal session per id, and reports presses as signals. Everything is
// asynchronous: a desktop without the portal, or a user who declines, is logged, and the id
// then gets no presses.
class PortalKeyGrabber final : public QObject, public KeyGrabber {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral(
        "org.freedesktop.portal.GlobalShortcuts");

    PortalKeyGrabber();
    ~PortalKeyGrabber() override;

    void grab(
        const QString& id, QKeyCombination combination, std::function<void()> pressed) override;
    void ungrab(const QString& id) override;

    // The portal's form of a key combination, such as "CTRL+F1" or "SHIFT+LOGO+a".
    static QString triggerText(QKeyCombination combination);
    // True while `id` has a session in which the desktop accepted the shortcut.
    bool isBound(const QString& id) const;

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results, const QDBusMessage& message);
    void onActivated(const QDBusObjectPath& session, const QString& shortcutId,
        qulonglong timestamp, const QVariantMap& options);

private:
    enum class Stage { CreatingSession, Binding, Bound, Failed };
    struct Session {
        QKeyCombination combination;
        std::function<void()> pressed;
        Stage stage = Stage::CreatingSession;
        QString handle; // the portal's session object, once it exists
        QString pendingRequest; // the request whose answer is awaited
        bool releasing = false;
    };

    QString nextToken();
    QString requestPath(const QString& token) const;
    void watchRequest(const QString& requestPath, const QString& id);
    void forgetRequest(const QString& requestPath);
    void call(const QString& id, const QString& requestPath, const QDBusMessage& message);
    void createSession(const QString& id);
    void bindShortcut(const QString& id, Session& session);
    void closeSession(const QString& handle);
    void fail(const QString& id, const QString& why);
    void finishRelease(const QString& id);

    std::map<QString, Session> sessions_; // by id
    std::map<QString, QString> requests_; // request object -> id
    unsigned tokenCounter_ = 0;
};

} // namespace helper

Q_DECLARE_METATYPE(helper::PortalShortcut)
