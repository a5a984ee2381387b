#pragma once

#include "Dragnet/store/SearchDataSource.h"
#include "Dragnet/store/SearchResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trawler {

// The items a search kept from its window although they lie inside the location and pass the
// query: they are shown only when the location menu's switch lets system folders and invisible
// items through.
struct ItemsNotShown {
    // Inside a system folder (/usr, /etc, /tmp, ...).
    std::int64_t inSystemFolders = 0;
    // Hidden (a name that starts with ".") or inside a package, and not in a system folder.
    std::int64_t invisible = 0;

    std::int64_t total() const { return inSystemFolders + invisible; }
    bool operator==(const ItemsNotShown&) const = default;
};

// How one search reports to the window that asked for it. The manager holds its delegate
// weakly (`std::weak_ptr`) and drops a report when the delegate is gone, so a delegate lives in
// a `std::shared_ptr`.
//
// Threads: the beginning comes on the thread that started the search; found items, errors,
// invalid queries and the end come one at a time, in order, on the manager's serial return
// queue, never on the main thread. A delegate that touches the user interface hops to the main
// thread itself, and drops reports whose query is not its current one.
class SearchManagerDelegate {
public:
    virtual ~SearchManagerDelegate() = default;

    // A search for `query` is about to start; comes before any other call for that search.
    virtual void searchManagerIsBeginingSearches(const QueryContainerPtr& query) = 0;

    // One filtered, de-duplicated batch, never empty. `totalNumberOfResultsReturnedSoFar` counts
    // every item reported in this search, this batch included.
    virtual void searchManagerFoundItems(std::vector<SearchResult> items,
        std::int64_t totalNumberOfResultsReturnedSoFar, const QueryContainerPtr& forQuery)
        = 0;

    // Every counted source has reported finished. Comes after every found-items call whose
    // batch reached the manager before the last counted finished report; for a search that
    // counts no source (an empty query, filters alone), after what its sources gave at once.
    virtual void searchManagerHasFinishedAllSearches(const QueryContainerPtr& query) = 0;

    // The running count of the items left out so far in this search, every time it has grown;
    // comes on the return queue before the found-items call of the same batch (if any).
    virtual void searchManagerItemsNotShown(
        const ItemsNotShown& counts, const QueryContainerPtr& forQuery)
    {
        (void)counts;
        (void)forQuery;
    }

    // Whether the delegate reads the sizes and dates of the items it is given (to show or sort
    // them). A delegate that reads only paths lets the sources leave them unread where that is
    // cheaper (`SearchResult::hasAttributes`). Asked once per search, before any source starts.
    virtual bool showsSizesAndDates() const { return true; }

    // A source's error, passed on unchanged, unless it is about a folder whose items the
    // search leaves out anyway (a system or invisible folder the user did not choose); does not
    // end the search. A source's errors come before its end is counted.
    virtual void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) = 0;

    // A source rejected the query; does not end the search.
    virtual void searchInvalidQuery() = 0;
};

} // namespace trawler
