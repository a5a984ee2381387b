/*
 * Keeps a table of folder names and paths in the standard settings, which carry it from one call
 * to the next. Reading checks the whole stored dictionary before a folder is taken from it, and
 * both a full table and a single look-up go through that check. Writing loads the stored table,
 * changes entries in memory and puts the whole dictionary back, so folders already remembered
 * survive an addition. The launch-time seeding takes the same path, behind a flag in the settings
 * that lets it run once.
 */
#include "Dragnet/core/RememberedFolders.h"

#include "Dragnet/core/Logger.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Platform/foundation/UserDefaults.h"
#include "Toolbelt/StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantMap>

namespace trawler {

namespace {

    // The path without trailing slashes, as a file URL's path reads ("/" stays "/").
    QString withoutTrailingSlash(const QString& path)
    {
        QString cleaned = path;
        // The size test keeps one character, so "/" and "//" both end as "/" and an empty path
        // stays empty; "/data/Music//" becomes "/data/Music".
        while (cleaned.size() > 1 && cleaned.endsWith(QLatin1Char('/')))
            cleaned.chop(1);
        return cleaned;
    }

} // namespace

namespace {

    // The stored dictionary when every value in it is a path; one value of another shape makes
    // the whole entry unreadable.
    std::optional<QVariantMap> readStored()
    {
        const auto defaults = platform::UserDefaults::standard();
        if (!defaults)
            return std::nullopt;
        std::optional<QVariantMap> stored
            = defaults->dictionaryForKey(RememberedFolders::RememberedFoldersKey);
        if (!stored)
            return std::nullopt;
        // toString() would also turn a number into text, so the type is checked here and callers
        // can take each value as a path.
        for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
            if (it.value().typeId() != QMetaType::QString)
                return std::nullopt;
        }
        return stored;
    }

} // namespace

RememberedFolders::RememberedFolders()
{
    const std::optional<QVariantMap> stored = readStored();
    if (!stored)
        return;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it)
        folderItems.insert(it.key(), it.value().toString());
}

std::optional<QString> RememberedFolders::pathNamed(const QString& name)
{
    const std::optional<QVariantMap> stored = readStored();
    if (!stored)
        return std::nullopt;
    const auto found = stored->constFind(name);
    if (found == stored->cend())
        return std::nullopt;
    return found.value().toString();
}

QStringList RememberedFolders::paths() const
{
    return toolbelt::localizedSort(folderItems.values());
}

QStringList RememberedFolders::folderNames() const
{
    return toolbelt::localizedSort(folderItems.keys());
}

QString RememberedFolders::storedPath(const QString& folderPath)
{
    return withoutTrailingSlash(folderPath);
}

QString RememberedFolders::nameOf(const QString& folderPath)
{
    const QString path = withoutTrailingSlash(folderPath);
    // The root has nothing after its slash and would get an empty name.
    if (path == QStringLiteral("/"))
        return path;
    // "/data/My Music/" gives "my music". A path without a slash is its own name, as lastIndexOf
    // gives -1 and the cut starts at 0.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLower();
}

void RememberedFolders::save() const
{
    const auto defaults = platform::UserDefaults::standard();
    if (!defaults)
        return;
    QVariantMap stored;
    for (auto it = folderItems.begin(); it != folderItems.end(); ++it)
        stored.insert(it.key(), it.value());
    defaults->setObject(stored, RememberedFoldersKey);
}

void RememberedFolders::add(const QString& folderPath) { add(QStringList { folderPath }); }

void RememberedFolders::add(const QStringList& folderPaths)
{
    RememberedFolders folders;
    // insert replaces, so of "/a/Docs" and "/b/docs" given together only the second stays, under
    // "docs".
    for (const QString& folderPath : folderPaths)
        folders.folderItems.insert(nameOf(folderPath), withoutTrailingSlash(folderPath));
    folders.save();
}

void RememberedFolders::startup()
{
    Logger::LogFunc();
    const auto defaults = platform::UserDefaults::standard();
    if (!defaults || defaults->boolForKey(PreferencesKeys::FirstRememberedItemsLoad))
        return;
    // Set before the folders are looked up, so a launch that finds none of them still counts as
    // the first one.
    defaults->setBool(true, PreferencesKeys::FirstRememberedItemsLoad);

    // The user's folders as the desktop names them (user-dirs.dirs, perhaps in the user's
    // language), each under its own name; one that does not exist, or that is switched off by
    // pointing at the home folder itself, is left out.
    RememberedFolders folders;
    // Trimmed like each location below, since the two are compared as text.
    const QString home = withoutTrailingSlash(QDir::homePath());
    for (const auto location : { QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
             QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,
             QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation }) {
        const QString path = withoutTrailingSlash(QStandardPaths::writableLocation(location));
        if (path.isEmpty() || path == home || !QFileInfo(path).isDir())
            continue;
        folders.folderItems.insert(nameOf(path), path);
    }
    folders.save();
}

} // namespace trawler
