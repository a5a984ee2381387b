#pragma once

#include "Dragnet/store/SearchDataSource.h"
#include "Dragnet/store/SearchResult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trawler {

// How a source reports. The search manager is the one real implementation; it accepts every
// call on any thread, concurrently from several sources.
class SearchDataSourceDelegate {
public:
    virtual ~SearchDataSourceDelegate() = default;

    // True once the search has been stopped; long-running sources poll it (at least once per
    // folder) and end early, still reporting finished.
    virtual bool shouldStop() const = 0;

    // One batch of found items from `fromDataSource` (the reporting source itself). May be
    // called from any thread; an empty batch is accepted and ignored.
    virtual void searchResults(
        std::vector<SearchResult> results, const std::shared_ptr<SearchDataSource>& fromDataSource)
        = 0;

    // Whether the results must carry their sizes and dates. Where not, a source that would read
    // them item by item (a walk) may leave them unread (`SearchResult::hasAttributes`). Asked
    // once a search has started, from any thread; the answer stays the same for the search.
    virtual bool resultsNeedSizesAndDates() const { return true; }

    // The source has no more results for `forQuery`, the query it was started with. Once per
    // search, after the source's last batch.
    virtual void searchDataSourceFinishedSearch(
        const std::shared_ptr<SearchDataSource>& forDataSource, const QueryContainerPtr& forQuery)
        = 0;

    // The source failed on `onPath` with the system error number `errorNumber`. Does not end
    // the search.
    virtual void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) = 0;

    // The source cannot use the query (a metadata predicate was rejected). Does not end the
    // search.
    virtual void searchInvalidQuery() = 0;
};

} // namespace trawler
