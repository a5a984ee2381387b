#include "TrawlerHelper/HotKeyStatusMenuHelper/AgentService.h"

#include "TrawlerHelper/HotKeyStatusMenuHelper/SystemLog.h"

#include <QDBusConnection>

namespace helper {

AgentService::AgentService(QObject* parent)
    : QObject(parent)
{
}

AgentService::~AgentService()
{
    if (!registered_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(QStringLiteral("/"));
}

bool AgentService::registerOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        SystemLog::write(QStringLiteral("No session bus: the agent cannot be reached and leaves."));
        return false;
    }
    if (!bus.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportScriptableSlots)) {
        SystemLog::write(QStringLiteral("The agent's bus object is taken; leaving."));
        return false;
    }
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(QStringLiteral("/"));
        SystemLog::write(QStringLiteral("Another copy of the agent runs; leaving."));
        return false;
    }
    registered_ = true;
    return true;
}

void AgentService::Quit() { Q_EMIT quitRequested(); }

} // namespace helper
