#pragma once

// How queries travel between the parts of a search:
//
//     namespace trawler { class QueryContainer; }
//     using QueryContainerPtr = std::shared_ptr<const QueryContainer>;
//
// A query is an immutable value made once by the query language and then shared, never changed.
// Every source keeps the query it was given until it reports the end (most work on a queue of
// their own), and the layers below the query language (this store and its results cache) must
// hold it without seeing its definition: a copy needs the complete type, a shared pointer to a
// const object does not. So the interfaces take `QueryContainerPtr`; the query language makes its
// queries with `std::make_shared<const QueryContainer>(...)`, and where two queries must be the
// same they are compared by value (`*a == *b`, equal typed texts), not by address.

#include <memory>
#include <string>

namespace trawler {

class QueryContainer;
using QueryContainerPtr = std::shared_ptr<const QueryContainer>;

class SearchDataSourceDelegate;

// A source of results for a query: an engine, the results cache, or a command's own search.
// Sources are objects with identity, held by `std::shared_ptr`; a source passes itself
// (`shared_from_this()`) as the reporting source of its batches.
class SearchDataSource : public std::enable_shared_from_this<SearchDataSource> {
public:
    virtual ~SearchDataSource() = default;

    // A short text that names the source in log lines ("ResultsSQLCache", "Apps", ...).
    virtual std::string debugDescription() const = 0;

    // True for a live source that never reports that it has finished; such a source is not
    // counted by the search manager.
    virtual bool searchNeverEnds() const = 0;

    // Starts a search and returns promptly; everything is reported through `handler`, from any
    // thread. The source keeps `handler` (and the query) for as long as it may still report.
    // A source whose `searchNeverEnds()` is false reports
    // `searchDataSourceFinishedSearch(forDataSource:forQuery:)` exactly once, after its last
    // batch, also when it ended early because `handler->shouldStop()` became true.
    virtual void search(QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler)
        = 0;

    // For a command's own search (which the search manager does not count by `searchNeverEnds`):
    // whether it will report finished for this query. The manager waits for each that will, so
    // a query with two such commands ends when both have, not at the first.
    virtual bool willReportFinished(const QueryContainer&) const { return false; }

    // Abandons the search started last. A source that polls `shouldStop()` may do nothing here;
    // one that owns a live query stops it and drops what forwards its batches.
    virtual void searchShouldStop() = 0;
};

} // namespace trawler
