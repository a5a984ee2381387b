#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

// Notifications between processes of the same user: a broadcast signal `Posted(s name)` on the
// session bus. Observers run on the main thread. Without a session bus, posting and observing do
// nothing (logged once).
class DistributedNotificationCenter : public QObject {
    Q_OBJECT
public:
    using Token = std::uint64_t;

    static inline const char* const objectPath = "/com/bluepine/Trawler/Notifications";
    static inline const char* const interfaceName = "com.bluepine.Trawler.DistributedNotifications";

    static DistributedNotificationCenter& defaultCenter();

    Token addObserver(const QString& name, std::function<void()> observer);
    void removeObserver(Token token);
    // Broadcasts `name`; true when it was handed to the bus.
    bool post(const QString& name);
    bool isConnected() const { return connected_; }

private Q_SLOTS:
    void onPosted(const QString& name);

private:
    DistributedNotificationCenter();
    void reportNoBusOnce();

    bool connected_ = false;
    bool reported_ = false;
    std::mutex mutex_;
    std::map<Token, std::pair<QString, std::shared_ptr<std::function<void()>>>> observers_;
    Token next_ = 1;
};

} // namespace platform
