/*
 * Ties the agent's life to its place on the session bus. registerOnBus exports the object, claims
 * the name and then starts a timer that polls the connection. A remote Quit call and a lost
 * connection both end in quitRequested, and the destructor gives back what was registered.
 */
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
    // A failed registration has already undone its own steps, so there is nothing to release.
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
    // Exported before the name is claimed, so whoever sees the name can already call Quit.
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
    // The bus library tells of a lost connection only through this flag.
    connect(&connectionCheck_, &QTimer::timeout, this, &AgentService::checkConnection);
    connectionCheck_.start(connectionCheckMs);
    return true;
}

void AgentService::checkConnection()
{
    if (QDBusConnection::sessionBus().isConnected())
        return;
    // Stopped first, so that the loss is reported once and not at each further tick.
    connectionCheck_.stop();
    SystemLog::write(QStringLiteral("The session bus has gone; leaving."));
    Q_EMIT quitRequested();
}

void AgentService::Quit() { Q_EMIT quitRequested(); }

} // namespace helper
