#include "Dragnet/engines/SearchFileSystem.h"

#include "Dragnet/core/DirectoryIterator.h"
#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/language/QueryContainer.h"
#include "Platform/dispatch/WorkerThreads.h"
#include "Platform/fs/VolumeLayout.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>

namespace trawler {

namespace {

    // Seconds since 1970 of a date bound; an unreadable date leaves the range open on that side.
    double secondsOf(const QDateTime& date, double ifInvalid)
    {
        if (!date.isValid())
            return ifInvalid;
        return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
    }

    constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

SearchFileSystem::SearchFileSystem()
    : catalogSearch(&platform::CatalogSearch::search)
    , listDirectory([](platform::DirectoryStream& folder,
                        const std::string& path) -> std::optional<DirectoryIterator::Listing> {
        // One listing buffer per folder, given back before the subfolders are walked.
        const auto iterator = DirectoryIterator::make();
        if (!iterator)
            return std::nullopt;
        return iterator->contentsOfDirectory(folder, path);
    })
{
}

std::string SearchFileSystem::debugDescription() const
{
    std::ostringstream text;
    text << "<SearchFileSystem: " << static_cast<const void*>(this) << ">";
    return text.str();
}

void SearchFileSystem::search(
    QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler)
{
    // The thread holds the engine, the query and the handler until it has reported finished.
    auto self = std::static_pointer_cast<SearchFileSystem>(shared_from_this());
    platform::WorkerThreads::start([self, query = std::move(query), handler = std::move(handler)] {
        self->run(query, *handler);
    });
}

void SearchFileSystem::run(const QueryContainerPtr& query, SearchDataSourceDelegate& handler)
{
    if (query && query->whereLocation) {
        for (const std::string& url : query->whereLocation->locationURLs)
            searchURL(url, *query, handler);
    }
    // The last batch goes out even when it is empty, and also after a stop.
    flush(handler);
    handler.searchDataSourceFinishedSearch(shared_from_this(), query);
}

void SearchFileSystem::flush(SearchDataSourceDelegate& handler)
{
    handler.searchResults(results_.searchResultsFromCollection(), shared_from_this());
}

void SearchFileSystem::flushIfDue(SearchDataSourceDelegate& handler)
{
    if (results_.shouldEmptyCollection() || results_.count() >= maxItemsPerBatch)
        flush(handler);
}

void SearchFileSystem::searchURL(
    const std::string& url, const QueryContainer& query, SearchDataSourceDelegate& handler)
{
    currentDiskKey_ = FSUtilities::keyForDisk(url);
    locationPrefix_ = query.locationPrefixBelow(url);
    if (handler.shouldStop())
        return;
    const std::int32_t result = searchfs(url, currentDiskKey_, query, handler);
    if (result == ENOTSUP) {
        skipPaths_.clear();
        skipIncludes_.clear();
        // The layout's folders (the kernel's trees) and every other file system mounted below:
        // those are searched as volumes of their own where the location includes them.
        skipPaths_ = platform::volumeLayout()->walkSkipFolders(url);
        std::unordered_set<std::string> mounted;
        platform::mountPointsBelow(url, mounted);
        skipPaths_.insert(skipPaths_.end(), mounted.begin(), mounted.end());
        skipIncludes_.push_back("Backups.backupdb");
        oldSchoolSearchDirectory(url, url, query, handler);
    } else if (result != 0 && result != EAGAIN) {
        // A failed catalog search must not pass for one that found nothing.
        handler.searchErrorOccured(result, url);
    }
}

void SearchFileSystem::prepareSearchArguments(platform::CatalogSearchBlock& searchArguments,
    const QueryContainer& forQuery, bool& matchDirectories)
{
    const QuerySearchArguments& arguments = forQuery.querySearchArguments;
    platform::CatalogSearchHints hints;
    if (arguments.word)
        hints.word = arguments.word->toStdString();
    if (arguments.modificationDate) {
        hints.modificationRange = { secondsOf(arguments.modificationDate->lowerBound, -infinity),
            secondsOf(arguments.modificationDate->upperBound, infinity) };
    }
    if (arguments.creationDate) {
        hints.creationRange = { secondsOf(arguments.creationDate->lowerBound, -infinity),
            secondsOf(arguments.creationDate->upperBound, infinity) };
    }
    if (arguments.fileSize)
        hints.sizeRange = { arguments.fileSize->lowerBound, arguments.fileSize->upperBound };
    platform::chooseCatalogCriterion(hints, searchArguments, matchDirectories);
}

std::int32_t SearchFileSystem::searchfs(const std::string& onDisk, const std::string& diskKey,
    const QueryContainer& query, SearchDataSourceDelegate& handler)
{
    (void)diskKey; // results take `currentDiskKey_`, which holds the same key
    platform::CatalogSearchBlock block;
    block.maxMatches = maxMatchesPerCall;
    block.timeLimit = callTimeLimit;
    bool matchDirectories = true;
    prepareSearchArguments(block, query, matchDirectories);
    // Where the size cannot come with the match, each match costs a stat of its own, on this one
    // thread. The walk reads the sizes of its matches on its own threads everywhere but on
    // APFS, also on a volume whose type cannot be read.
    block.returnTotalSize = !FSUtilities::isDiskAPFS(onDisk).value_or(false);
    // A search whose results are only named (everything matches, and no one shows or tests
    // sizes or dates) costs the walk its folder listings, not a stat per match.
    block.readAttributes = handler.resultsNeedSizesAndDates();

    platform::CatalogSearchState state;
    std::vector<platform::CatalogMatch> matches;
    std::uint32_t options = platform::catalogSearchOptions(true, matchDirectories);
    for (;;) {
        const int result = catalogSearch(onDisk, block, matches, options, state);
        // Folders the walk could not list are reported like those of the engine's own walk.
        for (const platform::CatalogFolderError& failed : state.takeFolderErrors())
            handler.searchErrorOccured(failed.error, failed.path);
        if (result == 0 || result == EAGAIN) {
            for (platform::CatalogMatch& match : matches) {
                std::uint64_t size = match.totalSize;
                if (!block.returnTotalSize && match.hasAttributes) {
                    struct stat info { };
                    if (::stat(match.path.c_str(), &info) != 0)
                        continue; // gone since the catalog listed it
                    size = static_cast<std::uint64_t>(info.st_size);
                }
                if (match.isDirectory)
                    size = 0;
                SearchResult item { std::nullopt, std::move(match.path), match.isDirectory, size,
                    match.createTime.tv_sec, match.modifyTime.tv_sec, match.accessTime.tv_sec,
                    false, match.hasAttributes };
                foundItemDuringFSSearch(std::move(item), query, handler);
            }
            flushIfDue(handler);
        }
        if (result == EBUSY)
            options = platform::catalogSearchOptions(true, matchDirectories);
        else if (result == EAGAIN)
            options = platform::catalogSearchOptions(false, matchDirectories);
        else
            return result;
        if (handler.shouldStop())
            return EAGAIN;
    }
}

namespace {

    // A folder that vanished, or became a file or a link, after its parent was listed: nothing
    // in it is missed.
    bool vanished(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

    bool sameFolder(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

} // namespace

bool SearchFileSystem::walkSkips(const std::string& path) const
{
    if (std::find(skipPaths_.begin(), skipPaths_.end(), path) != skipPaths_.end())
        return true;
    return std::any_of(skipIncludes_.begin(), skipIncludes_.end(),
        [&](const std::string& text) { return path.find(text) != std::string::npos; });
}

void SearchFileSystem::oldSchoolSearchDirectory(const std::string& path, const std::string& url,
    const QueryContainer& query, SearchDataSourceDelegate& handler)
{
    (void)url;
    if (walkSkips(path))
        return;
    // Each folder is opened relative to its parent's descriptor, so the walk finds items however
    // long their paths grow. Deep down, a parent's descriptor is let go while its subfolder is
    // walked and found again through "..", so a deep chain does not run out of descriptors.
    struct Level {
        std::unique_ptr<platform::DirectoryStream> folder; // none while let go
        struct stat identity { };
        std::string path;
        std::vector<std::string> subfolders;
        size_t next = 0;
    };
    std::vector<Level> levels;
    // The folder's identity, read before anything is let go for it.
    const auto identify
        = [&](platform::DirectoryStream& folder, const std::string& at, struct stat& identity) {
              if (::fstat(folder.fd(), &identity) == 0)
                  return true;
              handler.searchErrorOccured(errno, at);
              return false;
          };
    const auto enter = [&](std::unique_ptr<platform::DirectoryStream> folder,
                           const struct stat& identity, std::string at) {
        Level level;
        level.folder = std::move(folder);
        level.identity = identity;
        level.path = std::move(at);
        level.subfolders = listAndReport(*level.folder, level.path, query, handler);
        levels.push_back(std::move(level));
    };

    auto root = std::make_unique<platform::DirectoryStream>(path.c_str());
    struct stat rootIdentity { };
    if (!root->isOpen()) {
        handler.searchErrorOccured(root->openError(), path);
        return;
    }
    if (!identify(*root, path, rootIdentity))
        return;
    enter(std::move(root), rootIdentity, path);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.subfolders.size() || handler.shouldStop()) {
            std::unique_ptr<platform::DirectoryStream> done = std::move(level.folder);
            levels.pop_back();
            if (levels.empty() || levels.back().folder)
                continue;
            Level& parent = levels.back();
            const auto isParent = [&] {
                struct stat found { };
                return parent.folder && parent.folder->isOpen()
                    && ::fstat(parent.folder->fd(), &found) == 0
                    && sameFolder(found, parent.identity);
            };
            if (done)
                parent.folder = std::make_unique<platform::DirectoryStream>(done->fd(), "..");
            if (!isParent()) // by its path, where that is short enough
                parent.folder = std::make_unique<platform::DirectoryStream>(parent.path.c_str());
            if (!isParent()) {
                // Moved away during the walk: the folders left in it cannot be reached safely.
                handler.searchErrorOccured(ENOENT, parent.path);
                parent.folder.reset();
                parent.next = parent.subfolders.size();
            }
            continue;
        }
        const std::string& name = level.subfolders[level.next++];
        std::string childPath = (level.path == "/" ? level.path : level.path + "/") + name;
        if (walkSkips(childPath))
            continue;
        auto child = std::make_unique<platform::DirectoryStream>(level.folder->fd(), name.c_str());
        if (!child->isOpen()) {
            if (!vanished(child->openError()))
                handler.searchErrorOccured(child->openError(), childPath);
            continue;
        }
        struct stat identity { };
        if (!identify(*child, childPath, identity))
            continue;
        if (levels.size() >= foldersKeptOpen)
            level.folder.reset();
        enter(std::move(child), identity, std::move(childPath));
    }
}

std::vector<std::string> SearchFileSystem::listAndReport(platform::DirectoryStream& folder,
    const std::string& path, const QueryContainer& query, SearchDataSourceDelegate& handler)
{
    std::vector<std::string> subfolders;
    auto listing = listDirectory(folder, path);
    if (!listing)
        return subfolders; // no buffer for the listing: the folder is passed over
    const auto& [error, entries] = *listing;
    if (error != 0)
        handler.searchErrorOccured(error, path);

    // The listing joins "/" and the name; below the root that would give "//name".
    const std::string prefix = path == "/" ? path : path + "/";
    for (const FSItemAndAttrs& entry : entries) {
        if (entry.isDirectory)
            subfolders.push_back(entry.name);
        foundItemDuringFSSearch(
            SearchResult { std::nullopt, prefix + entry.name, entry.isDirectory, entry.fileSize,
                entry.createTime.tv_sec, entry.modifyTime.tv_sec, entry.accessTime.tv_sec, false },
            query, handler);
    }
    flushIfDue(handler);
    return subfolders;
}

void SearchFileSystem::foundItemDuringFSSearch(
    SearchResult item, const QueryContainer& query, SearchDataSourceDelegate& handler)
{
    if (handler.shouldStop())
        return;
    // Matches come from below the URL: most are placed by its beginning alone.
    if (!(locationPrefix_ && item.path.starts_with(*locationPrefix_))
        && !query.pathIsInQueryLocation(item.path))
        return;
    if (!query.pathIncludesWordsFromQuery(item.path))
        return;
    item.diskKey = currentDiskKey_;
    results_.append(std::move(item));
}

} // namespace trawler
