#pragma once

// A file manager on the test's session bus that publishes its windows' locations the freedesktop
// way, for the tests of the D-Bus reading and of what follows from it.

#include "Platform/desktop/FileManagerWindows.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <gtest/gtest.h>

#include <mutex>

namespace testsupport {

// A file manager on the bus that publishes its windows' locations and announces their changes.
// It answers on the bus connection's own thread.
class FakeFileManagerService final : public QDBusVirtualObject {
public:
    using Windows = QMap<QString, QStringList>;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Get") || message.arguments().size() != 2
            || message.arguments().at(1).toString() != QLatin1String("OpenWindowsWithLocations"))
            return false;
        QDBusVariant value(QVariant::fromValue(windows()));
        connection.send(message.createReply(QVariant::fromValue(value)));
        return true;
    }

    Windows windows() const
    {
        std::lock_guard lock(mutex);
        return windows_;
    }
    void set(Windows windows)
    {
        std::lock_guard lock(mutex);
        windows_ = std::move(windows);
    }
    // Sets the windows and announces the new value, as a file manager does; or, with
    // `withValue` false, announces only that the value changed, leaving the reader to ask.
    void publish(const QDBusConnection& connection, Windows windows, bool withValue = true)
    {
        set(windows);
        QDBusMessage changed = QDBusMessage::createSignal(
            platform::DBusFileManagerWindows::objectPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        const QString property = platform::DBusFileManagerWindows::propertyName;
        changed << platform::DBusFileManagerWindows::serviceName
                << (withValue ? QVariantMap { { property, QVariant::fromValue(windows) } }
                              : QVariantMap())
                << (withValue ? QStringList() : QStringList { property });
        ASSERT_TRUE(connection.send(changed));
    }

private:
    mutable std::mutex mutex;
    Windows windows_;
};

// The fake file manager on a bus connection of its own, as another process would be.
class FileManagerOnTheBus {
public:
    FileManagerOnTheBus()
        : connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
        qDBusRegisterMetaType<QMap<QString, QStringList>>();
    }
    ~FileManagerOnTheBus()
    {
        stop();
        QDBusConnection::disconnectFromBus(name);
    }
    bool start()
    {
        return connection.registerVirtualObject(
                   platform::DBusFileManagerWindows::objectPath, &service)
            && connection.registerService(platform::DBusFileManagerWindows::serviceName);
    }
    void stop()
    {
        connection.unregisterService(platform::DBusFileManagerWindows::serviceName);
        connection.unregisterObject(platform::DBusFileManagerWindows::objectPath);
    }
    void publish(FakeFileManagerService::Windows windows, bool withValue = true)
    {
        service.publish(connection, std::move(windows), withValue);
    }

    const QString name = QStringLiteral("fm");
    QDBusConnection connection;
    FakeFileManagerService service;
};

} // namespace testsupport
