/*
 * Sends and receives named notifications as one D-Bus signal on the session bus, with the name as
 * its only argument. The constructor subscribes to the signal, and onPosted then runs the
 * callbacks that observe stored under the received name; names without observers are ignored.
 */
#include "TrawlerHelper/HotKeyStatusMenuHelper/DistributedNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <vector>

namespace helper {

DistributedNotifications::DistributedNotifications(QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    connected_ = bus.isConnected()
        && bus.connect(QString(), objectPath, interfaceName, QStringLiteral("Posted"), this,
            SLOT(onPosted(QString)));
}

void DistributedNotifications::observe(const QString& name, std::function<void()> observer)
{
    observers_.emplace(name, std::move(observer));
}

bool DistributedNotifications::post(const QString& name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage signal
        = QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("Posted"));
    signal << name;
    return bus.send(signal);
}

void DistributedNotifications::onPosted(const QString& name)
{
    // Copies: an observer may add observers.
    std::vector<std::function<void()>> targets;
    // Several observers may share a name. Equal keys of a multimap keep their insertion order, so
    // they run in the order they were added.
    const auto [first, last] = observers_.equal_range(name);
    for (auto it = first; it != last; ++it)
        targets.push_back(it->second);
    for (const auto& observer : targets)
        observer();
}

} // namespace helper
