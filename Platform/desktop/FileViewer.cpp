/*
 * Sends show requests to the file manager over the session bus without waiting for the answer.
 * Both public requests go through call(), which packs all paths into one message and leaves a
 * watcher to look at the reply. When ShowItems finds no bus or nobody to take it, the parent
 * folders are opened through the desktop services instead; a properties request then ends
 * silently.
 */
#include "Platform/desktop/FileViewer.h"

#include "Platform/Services.h"
#include "Platform/desktop/DesktopServices.h"
#include "Platform/desktop/FileUri.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QUrl>

namespace platform {

namespace {
    const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
    const QString interfaceName = QStringLiteral("org.freedesktop.FileManager1");

    // The answers that say no file manager took the request. A timeout is not one of them: a
    // file manager that starts slowly may still open its window.
    bool nobodyAnswers(const QDBusError& error)
    {
        switch (error.type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownMethod:
        case QDBusError::NotSupported:
        case QDBusError::Disconnected:
            return true;
        default:
            return false;
        }
    }

    void openContainingFolders(const std::vector<std::string>& paths)
    {
        const auto desktop = desktopServices();
        for (const std::string& path : paths) {
            // The parent is cut from the text alone: "/a/b" gives "/a", and "/a" gives "/" rather
            // than an empty folder. A path without a slash is skipped.
            const std::string::size_type slash = path.find_last_of('/');
            if (slash == std::string::npos)
                continue;
            const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
            desktop->openUrl(QUrl::fromEncoded(fileUriFromPath(folder), QUrl::StrictMode));
        }
    }
} // namespace

FreedesktopFileViewer::FreedesktopFileViewer(QString service)
    : service(std::move(service))
{
}

QStringList FreedesktopFileViewer::uris(const std::vector<std::string>& paths)
{
    QStringList made;
    made.reserve(static_cast<qsizetype>(paths.size()));
    // Percent-encoding leaves only ASCII, so reading the bytes as Latin-1 loses nothing.
    for (const std::string& path : paths)
        made.append(QString::fromLatin1(fileUriFromPath(path)));
    return made;
}

void FreedesktopFileViewer::showItems(const std::vector<std::string>& paths)
{
    call(QStringLiteral("ShowItems"), paths, true);
}

void FreedesktopFileViewer::showItemProperties(const std::vector<std::string>& paths)
{
    call(QStringLiteral("ShowItemProperties"), paths, false);
}

void FreedesktopFileViewer::call(const QString& method, const std::vector<std::string>& paths,
    bool openFoldersWithoutFileManager)
{
    if (paths.empty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus the fallback runs here, before any watcher exists.
    if (!bus.isConnected()) {
        if (openFoldersWithoutFileManager)
            openContainingFolders(paths);
        return;
    }
    QDBusMessage message
        = QDBusMessage::createMethodCall(service, objectPath, interfaceName, method);
    // The second argument is a startup-notification id; none is known here.
    message << uris(paths) << QString();
    // The watcher has no parent and outlives this call. Its handler holds a copy of the paths and
    // no pointer to the viewer, so both the caller's vector and the viewer may be gone when the
    // reply comes.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [paths, openFoldersWithoutFileManager](QDBusPendingCallWatcher* finished) {
            if (finished->isError() && openFoldersWithoutFileManager
                && nobodyAnswers(finished->error()))
                openContainingFolders(paths);
            // Deferred, because this runs inside the watcher's own signal.
            finished->deleteLater();
        });
}

std::shared_ptr<FileViewer> fileViewer()
{
    if (auto viewer = services().fileViewer)
        return viewer;
    static const auto fallback = std::make_shared<FreedesktopFileViewer>();
    return fallback;
}

} // namespace platform
