#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <optional>

namespace trawler {

// The ignore list: folders (full paths or path fragments) and file-name extensions whose items
// searches leave out. A plain value read afresh from the settings at every construction; both
// lists are kept in localized order.
struct IgnoreItems {
    QStringList folders;
    QStringList fileExtensions;

    static constexpr QLatin1String IgnoreFoldersKey { "ignoreFolders" };

    // Reads the standard settings; a missing key or a value that is not an array of strings
    // gives an empty list.
    IgnoreItems();
    // The given lists, put in localized order.
    IgnoreItems(QStringList folders, QStringList fileExtensions);

    // One row per extension (".ext"), then one per folder; rows are numbered from 0.
    QStringList rawItemsForDisplay() const;
    // The rows as the preferences pane shows them: each in the display form of the volume
    // layout (a volume's mount prefix dropped).
    QStringList itemsForDisplay() const;

    // Copies with the entry appended unless an equal one is there or it is empty; nothing is
    // saved.
    IgnoreItems addFolder(const QString& folder) const;
    IgnoreItems addFileExtension(const QString& fileExtension) const;

    // A copy with that row replaced, or nothing when the edit is refused (an empty entry among
    // others). A row stays an extension or a folder whatever is typed; nothing is saved.
    std::optional<IgnoreItems> changeDisplayItemValue(
        long long itemIndex, const QString& newValue) const;

    // Writes the folders, then the extensions.
    void save() const;

    // Seeds the list once, on the first launch, with `defaultFolders`.
    static void startup();
    // The folders of a first launch: what desktop file indexers and compilers keep below the
    // home folder, which nobody looks for by name.
    static const QStringList& defaultFolders();

    bool operator==(const IgnoreItems&) const = default;
};

} // namespace trawler
