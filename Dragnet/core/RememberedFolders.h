#pragma once

#include <QLatin1String>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace trawler {

// Named folders that queries may name: one folder per name, the name being the folder's last
// path component lower-cased. A plain value read afresh from the settings at every construction.
struct RememberedFolders {
    // Name (lower-cased) -> full path.
    QMap<QString, QString> folderItems;

    static constexpr QLatin1String RememberedFoldersKey { "RememberedFolders" };

    // Reads the standard settings; a missing key or a value that is not a dictionary of strings
    // to strings gives no folders.
    RememberedFolders();

    // The path of the folder remembered under `name` (lower-cased), read from the settings as
    // the constructor reads them, without making the whole table.
    static std::optional<QString> pathNamed(const QString& name);

    // The paths and the names, each in localized order of its own (they need not line up).
    QStringList paths() const;
    QStringList folderNames() const;

    // Stores the folder under its name, replacing a folder of the same name, and saves at once.
    static void add(const QString& folderPath);
    // The same for several folders, in order, with one write.
    static void add(const QStringList& folderPaths);

    // Seeds the user's desktop, documents, downloads, music, pictures and videos folders that
    // exist, under their own (perhaps localized) names, once, on the first launch.
    static void startup();

    // The name a folder is remembered under.
    static QString nameOf(const QString& folderPath);
    // The path a folder is remembered by: without trailing slashes, as a file URL's path reads.
    static QString storedPath(const QString& folderPath);

    // Writes the whole dictionary to the standard settings.
    void save() const;
};

} // namespace trawler
