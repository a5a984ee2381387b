/*
 * Opens files and URLs through the desktop and starts applications from their desktop entries.
 * Both public ways in share two steps: a check of where the entry lies or whether it is
 * executable, then a launch from its Exec line. `openUrl` falls back to the desktop's URL handler
 * when either step fails, while `openUrlsWithApplication` stops there and fills `error`.
 */
#include "Platform/desktop/DesktopServices.h"

#include "Platform/Services.h"
#include "Platform/desktop/DesktopEntry.h"
#include "Platform/metadata/ApplicationMetadataBackend.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace platform {

bool SystemDesktopServices::isTrustedDesktopEntry(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (info.isExecutable())
        return true;
    // Both sides are compared with links resolved, so an applications folder reached through a
    // link still matches.
    const QString folder = info.canonicalPath();
    for (const std::string& applications : ApplicationMetadataBackend::defaultFolders()) {
        const QString canonical
            = QFileInfo(QString::fromStdString(applications)).canonicalFilePath();
        // A folder that does not exist has an empty canonical path; with the slash appended it
        // would match every absolute path. The slash also keeps "/usr/share/applications-old" from
        // counting as inside "/usr/share/applications".
        if (!canonical.isEmpty()
            && (folder == canonical || folder.startsWith(canonical + QLatin1Char('/'))))
            return true;
    }
    return false;
}

bool SystemDesktopServices::launchDesktopEntry(const QString& path, const QStringList& files)
{
    const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
    if (!entry || !entry->isApplication())
        return false;
    const std::optional<QStringList> arguments = entry->launchArguments(files);
    if (!arguments)
        return false;
    const QString workingDirectory
        = entry->workingDirectory.isEmpty() ? QDir::homePath() : entry->workingDirectory;
    return QProcess::startDetached(arguments->first(), arguments->mid(1), workingDirectory);
}

bool SystemDesktopServices::openUrl(const QUrl& url)
{
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (path.endsWith(QLatin1String(".desktop")) && isTrustedDesktopEntry(path)
            && launchDesktopEntry(path))
            return true;
    }
    return QDesktopServices::openUrl(url);
}

bool SystemDesktopServices::openUrlsWithApplication(
    const QList<QUrl>& urls, const QString& application, QString& error)
{
    QStringList files;
    for (const QUrl& url : urls) {
        // Other URLs are left out; with no local file in the list the application starts without
        // files.
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    if (!isTrustedDesktopEntry(application)) {
        error = QStringLiteral("“%1” is not a trusted application: mark it executable to use it.")
                    .arg(application);
        return false;
    }
    if (!launchDesktopEntry(application, files)) {
        error = QStringLiteral("The application “%1” could not be started.").arg(application);
        return false;
    }
    return true;
}

std::shared_ptr<DesktopServices> desktopServices()
{
    if (auto desktop = services().desktopServices)
        return desktop;
    static const auto fallback = std::make_shared<SystemDesktopServices>();
    return fallback;
}

} // namespace platform
