#include "Platform/desktop/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace platform {

SingleInstance::SingleInstance(std::function<void()> activate, QDBusConnection bus, QString name)
    : activate_(std::move(activate))
    , bus_(std::move(bus))
    , name_(std::move(name))
{
}

SingleInstance::~SingleInstance()
{
    if (role_ == Role::Primary) {
        bus_.unregisterService(name_);
        bus_.unregisterObject(objectPath);
    }
}

SingleInstance::Role SingleInstance::claim()
{
    if (role_)
        return *role_;
    if (!bus_.isConnected() || !bus_.interface()) {
        role_ = Role::Alone;
        return *role_;
    }
    // The object first: a caller that sees the name must find the method behind it.
    const bool exported
        = bus_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus_.interface()->registerService(name_,
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (exported && reply.isValid()
        && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        role_ = Role::Primary;
        return *role_;
    }
    if (exported)
        bus_.unregisterObject(objectPath);
    // The bus refused the name without anyone holding it: nobody to hand over to.
    const auto owned = bus_.interface()->isServiceRegistered(name_);
    if (!owned.isValid() || !owned.value()) {
        role_ = Role::Alone;
        return *role_;
    }
    // Lost the race or found the name taken: the owner comes forward instead of us.
    const QDBusMessage call
        = QDBusMessage::createMethodCall(name_, objectPath, name_, QStringLiteral("Activate"));
    bus_.call(call, QDBus::Block, activateTimeoutMs);
    role_ = Role::Secondary;
    return *role_;
}

void SingleInstance::Activate()
{
    if (activate_)
        activate_();
}

} // namespace platform
