#pragma once

#include "Dragnet/language/SentenceComponent.h"
#include "Dragnet/results/AttributedString.h"
#include "Dragnet/results/Column.h"
#include "Dragnet/store/SearchResult.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trawler {

// A name with the places where the query words were found in it.
struct HighlightedName {
    QString text;
    // UTF-16 ranges of `text`, one per search word found, in search-word order; they may overlap
    // and always lie inside `text`.
    std::vector<TextRange> ranges;

    // The name as the name cell draws it: `font` over the whole name, and behind each found word
    // the highlight colour of `palette`.
    AttributedString attributed(const QPalette& palette, const QFont& font) const;
};

// The colour behind found words: the palette's selection colour, halfway toward white.
QColor foundWordHighlightColor(const QPalette& palette);

// One row of the result views: a found file or folder, or an entry of an expanded folder row.
// Rows are shared (`std::shared_ptr`) by every list, view and selection that shows them.
//
// Threads: the set-once members are fixed by the constructor and may be read anywhere. Rows are
// made on the search manager's result queue (or, for folder entries, on the GUI thread) and then
// handed to the views; from then on the public mutable fields are written and read on the GUI
// thread only. The kind text, the children and the file URL are also read by the results list's
// merge queue, so they sit behind the row's lock.
class UINode {
public:
    // Made from a search result: `searchWords` are the query's lower-cased search words.
    UINode(const QStringList& searchWords, std::string path, bool isLeaf, std::uint64_t totalSize,
        std::int64_t modificationDate, std::int64_t creationDate);
    // An entry of an expanded folder, read from disk (size, dates, whether it is a folder).
    explicit UINode(const std::string& url);
    UINode(const UINode&) = delete;
    UINode& operator=(const UINode&) = delete;

    // Set once.
    const std::string& path() const { return path_; }
    // The file name; for an installed application, the name its desktop entry gives it.
    const QString& displayName() const { return displayName_; }
    bool isLeaf() const { return isLeaf_; }
    std::uint64_t totalSize() const { return totalSize_; }
    // Whole seconds since 1970-01-01 00:00 UTC.
    std::int64_t modificationDate() const { return modificationDate_; }
    std::int64_t creationDate() const { return creationDate_; }
    // How well the name matches the query words; lower is better (0 = starts with them).
    int magicSortNumber() const { return magicSortNumber_; }
    // The name of the folder that holds the item ("/" for an item in the root folder).
    const QString& displayInside() const { return displayInside_; }
    // The size as the lists write it; absent for a size of 0 and for folder rows.
    const std::optional<QString>& displayTotalSize() const { return displayTotalSize_; }
    // The name with the query words marked; absent while "highlightFoundWords" was off when the
    // row was made.
    const std::optional<HighlightedName>& displayNameAttributed() const
    {
        return displayNameAttributed_;
    }
    // The collation key of `displayName` (toolbelt::localizedStandardSortKey), made with the row.
    const std::string& displayNameSortKey() const { return displayNameSortKey_; }

    // Mutable, behind the lock: "-" until `setKindField`; "Alias" for aliases once checked.
    QString displayKind() const;
    void setDisplayKind(QString kind);
    // The entries of a folder row while it is expanded, sorted; null otherwise. The list itself
    // never changes: a new order replaces it, so a caller may keep and read it without the lock.
    using Children = std::shared_ptr<const std::vector<std::shared_ptr<UINode>>>;
    Children children() const;
    // Replaces loaded children by a re-sorted copy (the results list after a new sort order);
    // nothing happens while the children are not loaded.
    void replaceLoadedChildren(std::vector<std::shared_ptr<UINode>> sortedChildren);

    // Mutable, GUI thread only.
    bool hasLoadedAdditionalDetailsFromDisk = false;
    bool isSelected = false;
    // The 16 x 16 icon of the row; null until one is known.
    QImage displayImage;
    // The large picture of a card.
    QImage displayImageLarge;
    std::vector<QColor> labelColors;
    int currentColorIndex = 0;
    // The result may be stale: the row's file is checked once when the row shows.
    bool itemMayNolongerExistOnDisk = false;
    // Select this row again once the list has reloaded.
    bool shouldBeSelected = false;

    // Fills `displayKind` from the kind service. Without `mayReadFile` only its per-extension
    // cache answers (no disk access: how rows of search results are made); where the service
    // would have needed the file, the kind is "Document" until `setKindField()` runs again, and
    // `needsKindFromFile` says so (the visible-rows check does that for shown rows).
    void setKindField(bool mayReadFile = true);
    bool needsKindFromFile() const;
    // The icon cache's icon for the path or extension, the small folder icon for a folder
    // without extension; asks nothing of the desktop.
    void tryToLoadIconFromCache();
    // The real icon, asked of the desktop and stored in the icon cache (GUI thread).
    void loadIcon();
    // The real icon of an alias: the icon of what it stands for; nothing is cached (GUI thread).
    void loadRealIcon();

    // The item's file URL, made from the path on first use and kept.
    QUrl fileURL();
    // Opens the item with its default application.
    void openAction();

    // Lists and sorts the entries of a folder row, once per expansion.
    void loadChildren(Column currentColumn, bool currentColumnReversed);
    // Forgets the entries of a folder row.
    void unloadChildren();

    // The rows of a folder's entries (hidden ones left out), unsorted; empty when the folder
    // cannot be listed.
    static std::vector<std::shared_ptr<UINode>> nodesForContentsOf(const std::string& url);
    // A new list in the order of `column` (descending when `currentColumnReversed`); ties on
    // the name come A to Z; the image column keeps the given order.
    static std::vector<std::shared_ptr<UINode>> sortNodes(
        const std::vector<std::shared_ptr<UINode>>& nodes, Column byColumn,
        bool currentColumnReversed);

    // The relevance of a name to the search words (lower is better): 0 when the name's words
    // begin with the search words in place, 100 for each word missing, 101 for each word out of
    // place, 101 when the first words differ.
    static int magicSortNumber(const QString& fName, const QStringList& searchWords);
    // The name with the first occurrence of each search word marked, letter case ignored.
    static HighlightedName attributedDisplayName(
        const QString& displayName, const QStringList& searchWords);

    // The name, a blank, and the relevance (for the log).
    QString description() const;

private:
    struct FolderEntryValues;
    UINode(const std::string& url, FolderEntryValues values);

    const std::string path_;
    const QString displayName_;
    const bool isLeaf_;
    const std::uint64_t totalSize_;
    const std::int64_t modificationDate_;
    const std::int64_t creationDate_;
    const int magicSortNumber_;
    const QString displayInside_;
    const std::optional<QString> displayTotalSize_;
    const std::optional<HighlightedName> displayNameAttributed_;
    const std::string displayNameSortKey_;

    mutable std::mutex lock;
    QString displayKind_ { QStringLiteral("-") };
    std::optional<QUrl> url;
    Children children_;
    bool hasLoadedChildren = false;
    bool kindNeedsFile = false;
};

// One row per result, in order: the folder test, the kind and the cached icon come from caches,
// nothing is read from disk. Runs on any thread (the search manager's result queue).
std::vector<std::shared_ptr<UINode>> uinodes(
    const std::vector<SearchResult>& results, const QStringList& searchWords);
// The same, made by up to `threads` threads at once (this one among them) for a large batch.
std::vector<std::shared_ptr<UINode>> uinodes(
    std::span<const SearchResult> results, const QStringList& searchWords, unsigned threads);

} // namespace trawler
