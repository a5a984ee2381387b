/*
 * Reads a remembered folder, or its whole tree, on a worker thread and hands the entries to the
 * delegate in batches. search() starts a walk only when the query holds a command with a path;
 * willReportFinished() tests the same condition, so a finished report is promised just for such
 * queries. The walk keeps a queue of folders still to read and a collection that decides when a
 * batch is due.
 */
#include "Dragnet/commands/KnownDirectoriesSearch.h"

#include "Dragnet/commands/KnownDirectoriesCommand.h"
#include "Dragnet/core/DirectoryIterator.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Dragnet/store/SearchResultCollection.h"
#include "Platform/dispatch/WorkerThreads.h"

#include <deque>
#include <thread>

namespace trawler {

bool KnownDirectoriesSearch::descends(
    const QueryContainer& query, const KnownDirectoriesCommand& command)
{
    if (command.shallow)
        return false;
    // The remembered-folder command counts as one itself: alone and without words it gives a plain
    // listing, while a second command or a word sends the walk into subfolders.
    return query.commandsFoundInQuery.size() > 1 || !query.searchWordStrings.isEmpty();
}

bool KnownDirectoriesSearch::willReportFinished(const QueryContainer& query) const
{
    const auto command = query.findCommand<KnownDirectoriesCommand>();
    return command && command->directory;
}

void KnownDirectoriesSearch::search(
    QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler)
{
    if (!query || !handler)
        return;
    // Most queries name no remembered folder; their walk would end at once.
    const auto command = query->findCommand<KnownDirectoriesCommand>();
    if (!command || !command->directory)
        return;
    // The worker's copy of this pointer keeps the source alive until the walk ends. It requires
    // that the object is already owned by a shared_ptr.
    auto self = std::static_pointer_cast<KnownDirectoriesSearch>(shared_from_this());
    platform::WorkerThreads::start([self, query = std::move(query), handler = std::move(handler)] {
        walk(self, query, handler);
    });
}

void KnownDirectoriesSearch::walk(const std::shared_ptr<KnownDirectoriesSearch>& self,
    const QueryContainerPtr& query, const std::shared_ptr<SearchDataSourceDelegate>& handler)
{
    const auto command = query->findCommand<KnownDirectoriesCommand>();
    if (!command || !command->directory)
        return;

    SearchResultCollection collection;
    const bool descend = descends(*query, *command);
    std::deque<std::string> folders { command->directory->toStdString() };
    const std::shared_ptr<SearchDataSource> source = self;

    while (!folders.empty()) {
        // A stop leaves only the loop, so the last batch and the finished report below still go
        // out.
        if (handler->shouldStop())
            break;
        // Taken out before pop_front(), which destroys the element.
        const std::string folder = std::move(folders.front());
        folders.pop_front();
        const auto iterator = DirectoryIterator::make();
        if (!iterator)
            continue;
        // A read error keeps the entries read before it; the walk goes on with the next folder.
        auto [ignoredError, entries] = iterator->contentsOfDirectoryAtPath(folder);
        (void)ignoredError;
        std::vector<SearchResult> found;
        found.reserve(entries.size());
        for (FSItemAndAttrs& entry : entries) {
            if (entry.name.starts_with('.'))
                continue;
            // The path is copied here because it is moved into the result just below; swapping the
            // two would queue a moved-from string. Adding at the back and taking from the front
            // makes the walk breadth first.
            if (descend && entry.isDirectory)
                folders.push_back(entry.fullPath);
            SearchResult result;
            result.path = std::move(entry.fullPath);
            result.isDirectory = entry.isDirectory;
            result.size = entry.fileSize;
            result.creationDate = entry.createTime.tv_sec;
            result.modDate = entry.modifyTime.tv_sec;
            result.lastAccessDate = entry.accessTime.tv_sec;
            result.maybeStale = false;
            found.push_back(std::move(result));
        }
        collection.append(found);
        if (collection.shouldEmptyCollection())
            handler->searchResults(collection.searchResultsFromCollection(), source);
    }
    // The remainder must go out before the finished report: SearchManager queues both in the order
    // they arrive, and the last finish ends the search.
    handler->searchResults(collection.searchResultsFromCollection(), source);
    handler->searchDataSourceFinishedSearch(source, query);
}

} // namespace trawler
