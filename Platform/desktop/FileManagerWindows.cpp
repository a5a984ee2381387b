#include "Platform/desktop/FileManagerWindows.h"

#include "Platform/Services.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QUrl>

namespace platform {

namespace {
    using WindowLocations = QMap<QString, QStringList>;

    std::optional<WindowLocations> readLocations(const QVariant& value)
    {
        QVariant inner = value;
        if (inner.canConvert<QDBusVariant>())
            inner = inner.value<QDBusVariant>().variant();
        if (!inner.canConvert<QDBusArgument>())
            return std::nullopt;
        const QDBusArgument argument = inner.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sas}"))
            return std::nullopt;
        WindowLocations windows;
        argument >> windows;
        return windows;
    }
} // namespace

QStringList DBusFileManagerWindows::localFolders(const WindowLocations& windows)
{
    QStringList folders;
    for (auto window = windows.cbegin(); window != windows.cend(); ++window) {
        for (const QString& location : window.value()) {
            const QUrl url(location);
            if (!url.isLocalFile())
                continue;
            QString path = url.toLocalFile();
            if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                path.chop(1);
            if (!path.isEmpty() && !folders.contains(path))
                folders.append(path);
        }
    }
    return folders;
}

std::optional<QStringList> DBusFileManagerWindows::openWindowLocations()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    // Asking an activatable name would start the file manager: only a running one is asked.
    const auto running = bus.interface()->isServiceRegistered(serviceName);
    if (!running.isValid() || !running.value())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(serviceName, objectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << serviceName << QStringLiteral("OpenWindowsWithLocations");
    get.setAutoStartService(false);
    const QDBusMessage reply = bus.call(get, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const auto windows = readLocations(reply.arguments().constFirst());
    if (!windows)
        return std::nullopt;
    return localFolders(*windows);
}

std::shared_ptr<FileManagerWindows> fileManagerWindows()
{
    if (auto windows = services().fileManagerWindows)
        return windows;
    static const auto fallback = std::make_shared<DBusFileManagerWindows>();
    return fallback;
}

} // namespace platform
