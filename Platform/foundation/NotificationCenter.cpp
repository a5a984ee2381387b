/*
 * Delivers named notifications inside the process by calling the observers directly from post.
 * Registrations live in a map keyed by a growing token, which gives delivery its order; mutex_
 * guards the map and the counter but is never held during a call.
 */
#include "Platform/foundation/NotificationCenter.h"

#include <vector>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: threads still running while the process exits may reach it.
    static NotificationCenter& center = *new NotificationCenter;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Observer observer)
{
    std::lock_guard lock(mutex_);
    const Token token = next_++;
    observers_.emplace(token, Entry { name, std::make_shared<Observer>(std::move(observer)) });
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    // Works on a snapshot: an observer added during delivery waits for the next post, while one
    // removed after the snapshot may still be called this once, its function kept alive by the
    // shared pointer.
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, entry] : observers_) {
            if (entry.name.isEmpty() || entry.name == name)
                targets.push_back(entry.observer);
        }
    }
    const Notification notification { name, object, userInfo };
    for (const auto& observer : targets)
        (*observer)(notification);
}

} // namespace platform
