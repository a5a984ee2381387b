#pragma once

#include "Dragnet/store/ResultsSQLCache.h"
#include "Dragnet/store/SQLiteValue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trawler {

class QueryContainer;

// The results cache as a source of results: candidate rows picked by one hint of the query
// (its name word, else its modification dates, creation dates or sizes), kept when their path
// holds every search word and they lie on a volume of the search location, reported as possibly
// stale. A coarse pre-selection: the search manager still applies the query's filters. It lives
// here rather than in the store because only the query language can read a query; the store
// runs it through `ResultsSQLCache::setSearchImplementation`.
struct ResultsSQLCacheSearch {
    ResultsSQLCacheSearch() = delete;

    // Makes this the cache's search. Done once per process, by the first query made (a cache
    // search always has a query), so no start-up order has to remember it.
    static void install();

    // The search itself, inside one block of the cache's queue: reports one batch (possibly
    // empty) and then finished, or only finished when the query gives no selection, carries no
    // location or the database fails.
    static void search(ResultsSQLCache& cache, const QueryContainerPtr& query,
        const std::shared_ptr<SearchDataSourceDelegate>& handler);

    // The selection of the first hint the query holds, with its bound values; nothing when it
    // holds none.
    struct Selection {
        std::string statement;
        std::vector<SQLiteValue> arguments;
    };
    static std::optional<Selection> createSQLQuery(const QueryContainer& query);
};

} // namespace trawler
