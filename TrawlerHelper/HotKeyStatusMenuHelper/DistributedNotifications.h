#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>

namespace helper {

// Notifications between the agent and Trawler: the broadcast signal `Posted(s name)` that
// Trawler's own notification centre sends and receives on the session bus. The agent shares no
// code with Trawler, so the path, interface and signal are repeated here and must stay equal to
// Trawler's. Without a session bus nothing is posted or received.
class DistributedNotifications : public QObject {
    Q_OBJECT
public:
    static inline const QString objectPath = QStringLiteral("/com/bluepine/Trawler/Notifications");
    static inline const QString interfaceName
        = QStringLiteral("com.bluepine.Trawler.DistributedNotifications");

    explicit DistributedNotifications(QObject* parent = nullptr);

    // `observer` runs on the main thread for each notification of that name.
    void observe(const QString& name, std::function<void()> observer);
    // True when the notification was handed to the bus.
    bool post(const QString& name);

private Q_SLOTS:
    void onPosted(const QString& name);

private:
    std::multimap<QString, std::function<void()>> observers_;
    bool connected_ = false;
};

} // namespace helper
