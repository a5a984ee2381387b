#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace testsupport {

// A running Trawler as the agent sees one: the owner of "com.bluepine.Trawler" that answers
// Activate at "/". It sits on a bus connection of its own, as another process would.
class FakeTrawler final {
public:
    static inline const QString name = QStringLiteral("com.bluepine.Trawler");

    ~FakeTrawler()
    {
        bus_.unregisterService(name);
        bus_.unregisterObject(QStringLiteral("/"));
        QDBusConnection::disconnectFromBus(connectionName);
    }

    bool start()
    {
        return bus_.isConnected() && bus_.registerVirtualObject(QStringLiteral("/"), &object_)
            && bus_.registerService(name);
    }
    // How often Activate was called.
    int activations() const { return object_.activations; }

private:
    class Object final : public QDBusVirtualObject {
    public:
        QString introspect(const QString&) const override
        {
            return QStringLiteral("<interface name=\"com.bluepine.Trawler\">"
                                  "<method name=\"Activate\"/></interface>");
        }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            if (message.interface() != name || message.member() != QLatin1String("Activate"))
                return false;
            ++activations;
            connection.send(message.createReply());
            return true;
        }

        int activations = 0;
    };

    static inline const QString connectionName = QStringLiteral("fake-trawler");
    // Declared in this order: the object is destroyed before the connection is let go, which Qt's
    // D-Bus thread then deletes, telling every object still connected to it.
    QDBusConnection bus_
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    Object object_;
};

} // namespace testsupport
