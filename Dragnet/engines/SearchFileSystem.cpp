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
    , listDirectory([](const std::string& path) -> std::optional<DirectoryIterator::Listing> {
        // One listing buffer per folder, given back before the subfolders are walked.
        const auto iterator = DirectoryIterator::make();
        if (!iterator)
            return std::nullopt;
        return iterator->contentsOfDirectoryAtPath(path);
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
    handler.searchResults(results.searchResultsFromCollection(), shared_from_this());
}

void SearchFileSystem::searchURL(
    const std::string& url, const QueryContainer& query, SearchDataSourceDelegate& handler)
{
    currentDiskKey = FSUtilities::keyForDisk(url);
    if (handler.shouldStop())
        return;
    const std::int32_t result = searchfs(url, currentDiskKey, query, handler);
    if (result == ENOTSUP) {
        skipPaths.clear();
        skipIncludes.clear();
        // The layout's folders (the kernel's trees) and every other file system mounted below:
        // those are searched as volumes of their own where the location includes them.
        skipPaths = platform::volumeLayout()->walkSkipFolders(url);
        std::unordered_set<std::string> mounted;
        platform::mountPointsBelow(url, mounted);
        skipPaths.insert(skipPaths.end(), mounted.begin(), mounted.end());
        skipIncludes.push_back("Backups.backupdb");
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
    (void)diskKey; // results take `currentDiskKey`, which holds the same key
    platform::CatalogSearchBlock block;
    block.maxMatches = maxMatchesPerCall;
    block.timeLimit = callTimeLimit;
    bool matchDirectories = true;
    prepareSearchArguments(block, query, matchDirectories);
    // Where the size cannot come with the match, each match costs a stat of its own.
    block.returnTotalSize = FSUtilities::isDiskAPFS(onDisk) == false;

    platform::CatalogSearchState state;
    std::vector<platform::CatalogMatch> matches;
    std::uint32_t options = platform::catalogSearchOptions(true, matchDirectories);
    for (;;) {
        const int result = catalogSearch(onDisk, block, matches, options, state);
        if (result == 0 || result == EAGAIN) {
            for (const platform::CatalogMatch& match : matches) {
                std::uint64_t size = match.totalSize;
                if (!block.returnTotalSize) {
                    struct stat info { };
                    if (::stat(match.path.c_str(), &info) != 0)
                        continue; // gone since the catalog listed it
                    size = static_cast<std::uint64_t>(info.st_size);
                }
                if (match.isDirectory)
                    size = 0;
                foundItemDuringFSSearch(match.path, match.isDirectory, size,
                    match.modifyTime.tv_sec, match.createTime.tv_sec, match.accessTime.tv_sec,
                    query, handler);
            }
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

void SearchFileSystem::oldSchoolSearchDirectory(const std::string& path, const std::string& url,
    const QueryContainer& query, SearchDataSourceDelegate& handler)
{
    if (std::find(skipPaths.begin(), skipPaths.end(), path) != skipPaths.end())
        return;
    for (const std::string& text : skipIncludes) {
        if (path.find(text) != std::string::npos)
            return;
    }

    auto listing = listDirectory(path);
    if (!listing)
        return; // no buffer for the listing: the folder is passed over
    const auto& [error, entries] = *listing;
    if (error != 0)
        handler.searchErrorOccured(error, path);

    // The listing joins "/" and the name; below the root that would give "//name".
    const std::string prefix = path == "/" ? path : path + "/";
    for (const FSItemAndAttrs& entry : entries) {
        const std::string fullPath = prefix + entry.name;
        if (!query.stringIncludesWordsFromQuery(fullPath))
            continue;
        foundItemDuringFSSearch(fullPath, entry.isDirectory, entry.fileSize,
            entry.modifyTime.tv_sec, entry.createTime.tv_sec, entry.accessTime.tv_sec, query,
            handler);
    }
    for (const FSItemAndAttrs& entry : entries) {
        if (!entry.isDirectory)
            continue;
        if (handler.shouldStop())
            continue;
        oldSchoolSearchDirectory(prefix + entry.name, url, query, handler);
    }
}

void SearchFileSystem::foundItemDuringFSSearch(const std::string& path, bool isDirectory,
    std::uint64_t fileSize, std::int64_t modDate, std::int64_t createDate, std::int64_t accessDate,
    const QueryContainer& query, SearchDataSourceDelegate& handler)
{
    if (handler.shouldStop())
        return;
    if (!query.pathIsInQueryLocation(path))
        return;
    if (!query.stringIncludesWordsFromQuery(path))
        return;
    results.append(SearchResult {
        currentDiskKey, path, isDirectory, fileSize, createDate, modDate, accessDate, false });
    if (results.shouldEmptyCollection())
        flush(handler);
}

} // namespace trawler
