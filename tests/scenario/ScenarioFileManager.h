#pragma once

// A file manager on the scenario's session bus, as a desktop's would be: it publishes the folders
// of its windows (org.freedesktop.FileManager1's OpenWindowsWithLocations, announced with
// PropertiesChanged) and records the items it is asked to show or to show the properties of.
// It answers on a bus connection of its own, as another process would.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <mutex>

namespace scenario {

class FileManager final : public QDBusVirtualObject {
public:
    using Windows = QMap<QString, QStringList>;
    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");

    FileManager()
        : connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName))
    {
        qDBusRegisterMetaType<Windows>();
    }
    ~FileManager() override
    {
        connection.unregisterService(service);
        connection.unregisterObject(path);
        QDBusConnection::disconnectFromBus(busName);
    }
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    bool start()
    {
        return connection.registerVirtualObject(path, this) && connection.registerService(service);
    }

    // The windows as their folders, front one last (it is the one opened last).
    void showFolders(const QStringList& folders)
    {
        Windows windows;
        for (qsizetype i = 0; i < folders.size(); ++i)
            windows.insert(QStringLiteral("/org/fm/window/%1").arg(i + 1),
                { QUrl::fromLocalFile(folders[i]).toString() });
        {
            std::lock_guard lock(mutex);
            windows_ = windows;
        }
        QDBusMessage changed = QDBusMessage::createSignal(path,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        changed << service
                << QVariantMap { { QStringLiteral("OpenWindowsWithLocations"),
                       QVariant::fromValue(windows) } }
                << QStringList();
        connection.send(changed);
    }

    // The URIs of every ShowItemProperties call so far.
    QStringList propertiesShown() const
    {
        std::lock_guard lock(mutex);
        return properties_;
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        if (message.member() == QLatin1String("Get") && message.arguments().size() == 2
            && message.arguments().at(1).toString() == QLatin1String("OpenWindowsWithLocations")) {
            std::lock_guard lock(mutex);
            bus.send(message.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(windows_)))));
            return true;
        }
        if (message.member() == QLatin1String("ShowItemProperties")
            || message.member() == QLatin1String("ShowItems")
            || message.member() == QLatin1String("ShowFolders")) {
            if (message.member() == QLatin1String("ShowItemProperties")) {
                std::lock_guard lock(mutex);
                properties_ += message.arguments().value(0).toStringList();
            }
            bus.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    const QString busName = QStringLiteral("scenario-file-manager");
    QDBusConnection connection;
    mutable std::mutex mutex;
    Windows windows_;
    QStringList properties_;
};

} // namespace scenario
