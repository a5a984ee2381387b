/*
 * Passes named notifications between processes over the session bus. The constructor subscribes to
 * the `Posted` signal; post sends that signal with the name as its one argument, and onPosted runs
 * each local observer registered under an equal name. The observer map and the token counter are
 * shared under mutex_.
 */
#include "Platform/foundation/DistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdio>
#include <vector>

namespace platform {

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter()
{
    // Allocated once and never deleted, so no destructor runs while the process exits.
    static DistributedNotificationCenter* center = new DistributedNotificationCenter;
    return *center;
}

DistributedNotificationCenter::DistributedNotificationCenter()
{
    // The first caller may be on another thread; slots run in the thread the object belongs to, so
    // it moves to the application's.
    if (auto* app = QCoreApplication::instance())
        moveToThread(app->thread());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        reportNoBusOnce();
        return;
    }
    // The empty service name accepts the signal from whichever program sends it.
    connected_ = bus.connect(QString(), QString::fromLatin1(objectPath),
        QString::fromLatin1(interfaceName), QStringLiteral("Posted"), this,
        SLOT(onPosted(QString)));
}

void DistributedNotificationCenter::reportNoBusOnce()
{
    if (reported_)
        return;
    reported_ = true;
    std::fprintf(stderr, "No session bus: notifications between programs are off.\n");
}

DistributedNotificationCenter::Token DistributedNotificationCenter::addObserver(
    const QString& name, std::function<void()> observer)
{
    std::lock_guard lock(mutex_);
    const Token token = next_++;
    observers_.emplace(
        token, std::make_pair(name, std::make_shared<std::function<void()>>(std::move(observer))));
    return token;
}

void DistributedNotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

bool DistributedNotificationCenter::post(const QString& name)
{
    if (!connected_) {
        reportNoBusOnce();
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
        QString::fromLatin1(interfaceName), QStringLiteral("Posted"));
    signal << name;
    // True means queued for sending; it does not tell whether anyone received it.
    return QDBusConnection::sessionBus().send(signal);
}

void DistributedNotificationCenter::onPosted(const QString& name)
{
    // Shared pointers are collected under the lock and called after it, so an observer may add or
    // remove observers, and one removed meanwhile stays alive until the loop ends.
    std::vector<std::shared_ptr<std::function<void()>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, entry] : observers_) {
            if (entry.first == name)
                targets.push_back(entry.second);
        }
    }
    for (const auto& observer : targets)
        (*observer)();
}

} // namespace platform
