#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// Keeps one instance of the application per user session. The first instance owns the bus name
// and exports, at object path "/", the interface of the same name with one method, Activate; a
// later instance finds the name taken, calls Activate on the owner and is told to leave. Without
// a session bus every instance runs alone.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", TRAWLER_BUNDLE_ID)
public:
    enum class Role {
        // This process owns the name; Activate calls reach its handler.
        Primary,
        // Another process owns it and was asked to come forward: this one should end.
        Secondary,
        // No session bus: nobody else can be found or told.
        Alone,
    };

    static inline const QString serviceName = QStringLiteral(TRAWLER_BUNDLE_ID);
    static inline const QString objectPath = QStringLiteral("/");
    // How long a second instance waits for the first to answer.
    static constexpr int activateTimeoutMs = 5000;

    // `activate` runs on this object's thread whenever another instance (or the agent) calls
    // Activate.
    explicit SingleInstance(std::function<void()> activate,
        QDBusConnection bus = QDBusConnection::sessionBus(), QString name = serviceName);
    ~SingleInstance() override;

    // Claims the name once; later calls give the first answer again.
    Role claim();

public Q_SLOTS:
    Q_SCRIPTABLE void Activate();

private:
    std::function<void()> activate_;
    QDBusConnection bus_;
    QString name_;
    std::optional<Role> role_;
};

} // namespace platform
