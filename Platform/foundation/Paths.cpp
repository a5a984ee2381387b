/*
 * Works out the folders for settings, caches and data from the environment, with fixed fallbacks
 * below the home folder. The application's folders are built on the base folders, which in turn
 * rest on homeDirectory. Nothing is cached.
 */
#include "Platform/foundation/Paths.h"

#include <QDir>
#include <pwd.h>
#include <unistd.h>

namespace platform::paths {

namespace {
    QString fromEnvironment(const char* name, const QString& fallbackBelowHome)
    {
        // An unset, an empty and a relative value all lead to the fallback; a usable one is
        // normalised, so "/a//b/" becomes "/a/b".
        const QString value = qEnvironmentVariable(name);
        // The XDG rules ignore relative values.
        if (!value.isEmpty() && value.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(value);
        return QDir::cleanPath(homeDirectory() + QLatin1Char('/') + fallbackBelowHome);
    }
} // namespace

QString homeDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    // Without $HOME the user database is asked; the root folder is the last resort, so the result
    // is never empty.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir);
    return QStringLiteral("/");
}

QString configHome() { return fromEnvironment("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString cacheHome() { return fromEnvironment("XDG_CACHE_HOME", QStringLiteral(".cache")); }
QString dataHome() { return fromEnvironment("XDG_DATA_HOME", QStringLiteral(".local/share")); }

QStringList configDirectories()
{
    QStringList folders;
    const QStringList listed
        = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : listed) {
        if (folder.startsWith(QLatin1Char('/')))
            folders.append(QDir::cleanPath(folder));
    }
    // The default also applies when every entry was dropped: "conf:/opt//xdg/" gives only
    // "/opt/xdg", while "conf" alone gives "/etc/xdg".
    if (folders.isEmpty())
        folders.append(QStringLiteral("/etc/xdg"));
    return folders;
}

QString executableDirectory()
{
    char buffer[4096];
    // readlink writes no terminating zero, so the text is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    const QString program = QString::fromLocal8Bit(buffer, qsizetype(length));
    // Cuts at the last slash: "/opt/app/bin/tool" gives "/opt/app/bin".
    return program.left(program.lastIndexOf(QLatin1Char('/')));
}

QString appConfigDirectory(const QString& domain)
{
    return configHome() + QLatin1Char('/') + domain;
}
QString appCacheDirectory() { return cacheHome() + QStringLiteral("/" TRAWLER_BUNDLE_ID); }
QString appDataDirectory() { return dataHome() + QStringLiteral("/" TRAWLER_BUNDLE_ID); }

} // namespace platform::paths
