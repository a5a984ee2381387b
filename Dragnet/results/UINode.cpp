/*
 * Builds the rows of the result views and keeps them up to date, in bulk from search results or
 * one by one from the entries of an expanded folder. What follows from the path and the search
 * words is computed once in the constructor; kind text and icon are filled in afterwards.
 * Expanding a folder lists its entries, sorts the new rows and publishes them as an immutable
 * list. Kind, children and URL share one non-recursive mutex, so code that holds it must not call
 * another method that takes it.
 */
#include "Dragnet/results/UINode.h"

#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/core/UTIAssistant.h"
#include "Dragnet/results/ByteCountFormatter.h"
#include "Dragnet/results/ImageExtensions.h"
#include "Dragnet/results/UINodeIconCache.h"
#include "Platform/desktop/ApplicationNames.h"
#include "Platform/desktop/DesktopServices.h"
#include "Platform/desktop/FileIcons.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/fs/DirectoryStream.h"
#include "Platform/fs/LongPath.h"
#include "Toolbelt/LocalizedStandardCompare.h"
#include "Toolbelt/StringExtensions.h"
#include "Toolbelt/URLExtensions.h"

#include <QHash>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace trawler {

namespace {

    constexpr QSizeF rowIconSize { 16, 16 };

    QString decoded(std::string_view bytes)
    {
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }

    // A name as the rows show it: an invisible reordering control cannot disguise it.
    QString visibleName(std::string_view bytes)
    {
        return toolbelt::withVisibleControls(decoded(bytes));
    }

    // Asked anew for each row made, so a changed preference affects only rows made later. Without
    // a defaults store the answer is false.
    bool highlightFoundWords()
    {
        const auto defaults = platform::UserDefaults::standard();
        return defaults && defaults->boolForKey(PreferencesKeys::HighlightFoundWords);
    }

    std::optional<QString> sizeText(std::uint64_t totalSize, bool isLeaf)
    {
        // A folder's own size is that of its directory record, not of what it holds.
        if (totalSize == 0 || !isLeaf)
            return std::nullopt;
        return ByteCountFormatter::string(totalSize);
    }

    QUrl urlFromPath(const std::string& path)
    {
        if (toolbelt::utf8Data(std::string_view(path)))
            return QUrl::fromLocalFile(decoded(path));
        // Bytes that are no UTF-8 stay percent-encoded, so the URL still names the file.
        return QUrl::fromEncoded(
            "file://" + QByteArray::fromStdString(path).toPercentEncoding("/"), QUrl::StrictMode);
    }

    std::optional<QString> pathForKindService(const std::string& path) { return decoded(path); }

    // The name a row shows: an installed application's own name ("Calculator" for
    // org.gnome.Calculator.desktop), else the file name. The path stays what it is.
    QString shownName(const std::string& path)
    {
        // When the service knows no name for the entry, control falls through to the plain file
        // name.
        if (path.ends_with(".desktop"))
            if (auto name = platform::applicationNames()->nameOf(path))
                return toolbelt::withVisibleControls(*std::move(name));
        return visibleName(toolbelt::lastPathComponentView(path));
    }

} // namespace

// What a folder entry's row reads of the entry itself.
struct UINode::FolderEntryValues {
    bool isLeaf = true;
    std::uint64_t size = 0;
    std::int64_t modificationDate = 0;
    std::int64_t creationDate = 0;

    // `name` inside the open folder `folderFd`; `path` is the entry's whole path. Read relative
    // to the folder, so an entry whose path is longer than the kernel takes is read all the same.
    static FolderEntryValues read(int folderFd, const char* name, const std::string& path)
    {
        FolderEntryValues values;
        // A link to a folder can be expanded like the folder.
        struct stat followed { };
        // Flag 0 makes fstatat follow symbolic links. A link whose target is gone fails here, and
        // the entry then counts as a leaf.
        const bool isDirectory
            = ::fstatat(folderFd, name, &followed, 0) == 0 && S_ISDIR(followed.st_mode);
        // A directory with a package extension is shown as a single item, so it is a leaf although
        // it has contents.
        values.isLeaf = !isDirectory || FSUtilities::shared().hasPackageExtension(path);
        platform::EntryStat stat;
        // If this fails, size and dates stay 0 while the leaf flag found above is kept.
        if (platform::statEntry(folderFd, name, stat)) {
            // A package directory is a leaf, so sizeText would not hide its record size; the 0 set
            // here does.
            values.size = stat.kind == platform::EntryKind::directory ? 0 : stat.size;
            values.modificationDate = stat.modifyTime.tv_sec;
            values.creationDate = stat.createTime.tv_sec;
        }
        return values;
    }

    // Opens the parent folder and reads the entry by its last name, so both ways of making a row
    // share the same rules. When the parent cannot be opened, the defaults come back: a leaf with
    // size and dates 0.
    static FolderEntryValues read(const std::string& path)
    {
        const std::string_view parent = toolbelt::deletingLastPathComponent(path);
        const std::string name(toolbelt::lastPathComponentView(path));
        const int folderFd
            = platform::openFolderAtPath(parent.empty() ? std::string("/") : std::string(parent));
        if (folderFd < 0)
            return {};
        const FolderEntryValues values = read(folderFd, name.c_str(), path);
        ::close(folderFd);
        return values;
    }
};

// Members are initialized in the order the class declares them, and several initializers read
// path_ or displayName_, so those two must stay declared first. The parameter path has been moved
// from after the first initializer; later ones have to use path_.
UINode::UINode(const QStringList& searchWords, std::string path, bool isLeaf,
    std::uint64_t totalSize, std::int64_t modificationDate, std::int64_t creationDate)
    : path_(std::move(path))
    , displayName_(shownName(path_))
    , isLeaf_(isLeaf)
    , totalSize_(totalSize)
    , modificationDate_(modificationDate)
    , creationDate_(creationDate)
    , magicSortNumber_(magicSortNumber(displayName_, searchWords))
    , displayInside_(
          visibleName(toolbelt::lastPathComponentView(toolbelt::deletingLastPathComponent(path_))))
    , displayTotalSize_(sizeText(totalSize, isLeaf))
    , displayNameAttributed_(highlightFoundWords()
              ? std::optional(attributedDisplayName(displayName_, searchWords))
              : std::nullopt)
    , displayNameSortKey_(toolbelt::localizedStandardSortKey(displayName_))
{
}

UINode::UINode(const std::string& url)
    : UINode(url, FolderEntryValues::read(url))
{
}

// There is no query here, so nothing gets highlighted, and a name with at least one word scores
// 101 because its first word has no search word to match.
UINode::UINode(const std::string& url, FolderEntryValues values)
    : UINode({}, url, values.isLeaf, values.size, values.modificationDate, values.creationDate)
{
    // The parameter hides the member of the same name, hence this->. No lock is needed while no
    // other thread can know the row.
    this->url = urlFromPath(path_);
    setKindField();
    tryToLoadIconFromCache();
}

QString UINode::displayKind() const
{
    std::lock_guard guard(lock);
    return displayKind_;
}

void UINode::setDisplayKind(QString kind)
{
    std::lock_guard guard(lock);
    displayKind_ = std::move(kind);
}

UINode::Children UINode::children() const
{
    std::lock_guard guard(lock);
    return children_;
}

// The flag test and the assignment happen under one lock, so a re-sorted list that arrives after
// unloadChildren is dropped and does not bring the children back.
void UINode::replaceLoadedChildren(std::vector<std::shared_ptr<UINode>> sortedChildren)
{
    std::lock_guard guard(lock);
    if (hasLoadedChildren)
        children_ = std::make_shared<const std::vector<std::shared_ptr<UINode>>>(
            std::move(sortedChildren));
}

void UINode::setKindField(bool mayReadFile)
{
    const QString ext = decoded(pathExtension(path_));
    // Folders take their kind from the extension alone and never set kindNeedsFile.
    if (!isLeaf_) {
        setDisplayKind(
            UTIAssistant::shared().kindStringForExtension(ext).value_or(QStringLiteral("Folder")));
        return;
    }
    bool wantedFile = false;
    // The callback hands over the path when reading is allowed. It also records that it was
    // called, which is how this method learns that the extension alone did not settle the kind.
    const QString kind
        = UTIAssistant::shared().kindStringForFile(ext, [&]() -> std::optional<QString> {
              wantedFile = true;
              if (!mayReadFile)
                  return std::nullopt;
              return pathForKindService(path_);
          });
    // setDisplayKind takes the lock itself, so it has to run before the guard below; the other way
    // round the thread would lock a mutex it already holds.
    setDisplayKind(kind);
    std::lock_guard guard(lock);
    // True only if the file was wanted and reading was forbidden. A later call with mayReadFile
    // set therefore clears it.
    kindNeedsFile = wantedFile && !mayReadFile;
}

bool UINode::needsKindFromFile() const
{
    std::lock_guard guard(lock);
    return kindNeedsFile;
}

void UINode::tryToLoadIconFromCache()
{
    const std::string_view ext = pathExtension(path_);
    UINodeIconCache& cache = UINodeIconCache::shared();
    // The path is tried before the extension because loadIcon stores desktop entries by path: they
    // share one extension but have different icons. If both lookups miss, displayImage keeps its
    // earlier value.
    if (isLeaf_ || !ext.empty()) {
        QImage icon = cache.fetchIconFromCacheForPath(path_);
        if (icon.isNull())
            icon = cache.fetchIconFromCacheForExtension(ext);
        if (!icon.isNull())
            displayImage = icon;
    } else {
        displayImage = cache.folderIconSmall;
    }
}

void UINode::loadIcon()
{
    const std::string_view ext = pathExtension(path_);
    UINodeIconCache& cache = UINodeIconCache::shared();
    // A desktop entry stands for an application: it shows the icon it names.
    if (ext == "desktop") {
        // Stored under the path and not the extension, otherwise one application's icon would
        // appear on every other desktop entry.
        const QImage icon
            = resize(platform::fileIcons()->iconForFile(path_, QSize(16, 16)), rowIconSize);
        cache.saveIconToCacheForPath(icon, path_);
        displayImage = icon;
        return;
    }
    QImage icon;
    // Leaves and package folders get the icon of their file type, which needs only the extension.
    // Other folders get the shared small folder icon.
    if (isLeaf_ || FSUtilities::shared().hasPackageExtension(path_))
        icon = resize(
            platform::fileIcons()->iconForFileType(decoded(ext), QSize(16, 16)), rowIconSize);
    else
        icon = cache.folderIconSmall;
    // With an empty extension the cache stores nothing, so files without extension do not share an
    // entry.
    cache.saveIconToCacheForExtension(icon, ext);
    displayImage = icon;
}

void UINode::loadRealIcon()
{
    const QImage icon = platform::fileIcons()->iconForFile(path_, QSize(16, 16));
    // A null answer leaves the icon the row already shows.
    if (!icon.isNull())
        displayImage = resize(icon, rowIconSize);
}

// Returns a copy made under the lock, so the caller can use it freely while other threads ask for
// the URL too.
QUrl UINode::fileURL()
{
    std::lock_guard guard(lock);
    if (!url)
        url = urlFromPath(path_);
    return *url;
}

void UINode::openAction() { platform::desktopServices()->openUrl(fileURL()); }

void UINode::loadChildren(Column currentColumn, bool currentColumnReversed)
{
    // Called for its effect of storing the URL, not for the result. It locks the same mutex, so it
    // must come before the guard below.
    fileURL();
    {
        std::lock_guard guard(lock);
        if (hasLoadedChildren)
            return;
        // Set before the folder is read, so a second call during the listing returns at once. The
        // slow listing and sorting then run without the lock, and readers of the kind or URL are
        // not held up.
        hasLoadedChildren = true;
    }
    auto sorted = sortNodes(nodesForContentsOf(path_), currentColumn, currentColumnReversed);
    std::lock_guard guard(lock);
    // If unloadChildren ran in the meantime, the flag is off and the finished list is thrown away.
    if (hasLoadedChildren)
        children_ = std::make_shared<const std::vector<std::shared_ptr<UINode>>>(std::move(sorted));
}

// Drops only the row's own reference. A caller that fetched the list earlier through children()
// keeps it alive until it lets go.
void UINode::unloadChildren()
{
    shouldBeSelected = false;
    std::lock_guard guard(lock);
    hasLoadedChildren = false;
    children_.reset();
}

std::vector<std::shared_ptr<UINode>> UINode::nodesForContentsOf(const std::string& url)
{
    std::vector<std::shared_ptr<UINode>> nodes;
    const int folderFd = platform::openFolderAtPath(url);
    if (folderFd < 0)
        return nodes;
    // On success the stream owns folderFd and closedir closes it; only the failure branch closes
    // the descriptor by hand.
    DIR* folder = ::fdopendir(folderFd);
    if (!folder) {
        ::close(folderFd);
        return nodes;
    }
    // The root folder already ends in a slash, so its entries become "/etc" and not "//etc".
    const std::string prefix = url.ends_with('/') ? url : url + '/';
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        std::string path = prefix + entry->d_name;
        // The values must be read before the next line moves path away, and before the next
        // readdir call, which may overwrite the entry.
        FolderEntryValues values = FolderEntryValues::read(::dirfd(folder), entry->d_name, path);
        // make_shared cannot reach the private constructor, so the row is made with new.
        nodes.push_back(std::shared_ptr<UINode>(new UINode(std::move(path), values)));
    }
    ::closedir(folder);
    return nodes;
}

// Sorts a list of indices and not the rows themselves, so that kindKeys[i] keeps belonging to
// sorted[i] throughout the sort. The rows are moved into their final places at the end.
std::vector<std::shared_ptr<UINode>> UINode::sortNodes(
    const std::vector<std::shared_ptr<UINode>>& nodes, Column byColumn, bool currentColumnReversed)
{
    std::vector<std::shared_ptr<UINode>> sorted = nodes;
    if (byColumn == Column::image)
        return sorted;

    // Kind texts change after rows are made, and few of them exist: collate each once per sort.
    std::vector<std::string> kindKeys;
    // Equal kind texts share one computed key: 1000 rows of 5 different kinds need 5 collation
    // keys.
    if (byColumn == Column::kind) {
        QHash<QString, std::string> keyOfKind;
        kindKeys.reserve(sorted.size());
        for (const auto& node : sorted) {
            const QString kind = node->displayKind();
            auto found = keyOfKind.constFind(kind);
            if (found == keyOfKind.constEnd())
                found = keyOfKind.insert(kind, toolbelt::localizedStandardSortKey(kind));
            kindKeys.push_back(*found);
        }
    }
    std::vector<std::size_t> order(sorted.size());
    std::iota(order.begin(), order.end(), std::size_t(0));

    // -1, 0, 1 on the column's own key.
    const auto primary = [&](std::size_t a, std::size_t b) -> int {
        const UINode& x = *sorted[a];
        const UINode& y = *sorted[b];
        // Uses only the less-than operator, so strings and numbers go through the same code.
        const auto three = [](const auto& u, const auto& v) { return u < v ? -1 : v < u ? 1 : 0; };
        switch (byColumn) {
        case Column::name:
            return three(x.displayNameSortKey_, y.displayNameSortKey_);
        case Column::size:
            return three(x.totalSize_, y.totalSize_);
        case Column::modDate:
            return three(x.modificationDate_, y.modificationDate_);
        case Column::created:
            return three(x.creationDate_, y.creationDate_);
        case Column::kind:
            return three(kindKeys[a], kindKeys[b]);
        case Column::inside:
            // A plain comparison of the texts: letter case counts, no locale.
            return three(x.displayInside_, y.displayInside_);
        case Column::image:
            break;
        }
        return 0;
    };
    const bool tieBreakOnName = byColumn != Column::name;
    // Reversing turns round the column's own comparison but not the tie-break. Sizes b=5, a=5, c=9
    // in descending order give c, a, b. Rows that also tie on the name, or tie in the name column
    // itself, keep their given order because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int first = primary(a, b);
        if (first != 0)
            return currentColumnReversed ? first > 0 : first < 0;
        return tieBreakOnName && sorted[a]->displayNameSortKey_ < sorted[b]->displayNameSortKey_;
    });
    std::vector<std::shared_ptr<UINode>> result;
    result.reserve(sorted.size());
    // Each index occurs exactly once in order, so every pointer can be moved out.
    for (std::size_t index : order)
        result.push_back(std::move(sorted[index]));
    return result;
}

QString UINode::description() const
{
    return displayName_ + u' ' + QString::number(magicSortNumber_);
}

// With one thread allowed, all rows are made on the calling thread.
std::vector<std::shared_ptr<UINode>> uinodes(
    const std::vector<SearchResult>& results, const QStringList& searchWords)
{
    return uinodes(std::span(results), searchWords, 1);
}

std::vector<std::shared_ptr<UINode>> uinodes(
    std::span<const SearchResult> results, const QStringList& searchWords, unsigned threads)
{
    // A thread pays for itself from a few thousand rows on.
    constexpr std::size_t rowsPerThread = 2048;
    // For example, 5000 results and 8 allowed threads give 5000 / 2048 = 2 parts. Fewer than 4096
    // results, or a thread limit of 0, give 1 part.
    const std::size_t count
        = std::max<std::size_t>(1, std::min<std::size_t>(threads, results.size() / rowsPerThread));
    std::vector<std::vector<std::shared_ptr<UINode>>> parts(count);
    // Rounded up so that the parts together cover every result: 5001 results in 2 parts make 2501
    // and 2500.
    const std::size_t each = (results.size() + count - 1) / count;
    const auto make = [&](std::size_t part) {
        const std::size_t first = std::min(results.size(), part * each);
        const auto rows = results.subspan(first, std::min(each, results.size() - first));
        // Each thread writes only to its own element, and parts is not resized while threads run,
        // so no lock is needed.
        std::vector<std::shared_ptr<UINode>>& nodes = parts[part];
        nodes.reserve(rows.size());
        FSUtilities& utilities = FSUtilities::shared();
        for (const SearchResult& result : rows) {
            // A result that does not say whether it is a directory is treated as a file.
            const bool isLeaf
                = !result.isDirectory.value_or(false) || utilities.hasPackageExtension(result.path);
            auto node = std::make_shared<UINode>(
                searchWords, result.path, isLeaf, result.size, result.modDate, result.creationDate);
            node->itemMayNolongerExistOnDisk = result.maybeStale;
            // False keeps this step off the disk. A row whose kind then remains open reports it
            // through needsKindFromFile.
            node->setKindField(false);
            node->tryToLoadIconFromCache();
            nodes.push_back(std::move(node));
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < count; ++part)
        helpers.emplace_back(make, part);
    // The calling thread makes part 0 itself, so count parts need only count - 1 helpers.
    make(0);
    // The helpers use this function's local variables by reference, so they must finish before
    // parts is read and before the function returns.
    for (std::thread& helper : helpers)
        helper.join();
    // The parts are joined in ascending order, which keeps the rows in the order of the results.
    std::vector<std::shared_ptr<UINode>> nodes = std::move(parts[0]);
    nodes.reserve(results.size());
    for (std::size_t part = 1; part < count; ++part)
        std::move(parts[part].begin(), parts[part].end(), std::back_inserter(nodes));
    return nodes;
}

} // namespace trawler
