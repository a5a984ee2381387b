#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace testsupport {

// A running Trawler as the agent sees one: the owner of "com.bluepine.Trawler" that answers
// Activate at "/". It sits on a bus connection of its own, as another process would.
class FakeTrawler final : public QDBusVirtualObject {
public:
    static inline const QString name = QStringLiteral("com.bluepine.Trawler");

    FakeTrawler()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    ~FakeTrawler() override
    {
        bus_.unregisterService(name);
        bus_.unregisterObject(QStringLiteral("/"));
        QDBusConnection::disconnectFromBus(connectionName);
    }

    bool start()
    {
        return bus_.isConnected() && bus_.registerVirtualObject(QStringLiteral("/"), this)
            && bus_.registerService(name);
    }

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

private:
    static inline const QString connectionName = QStringLiteral("fake-trawler");
    QDBusConnection bus_;
};

} // namespace testsupport
