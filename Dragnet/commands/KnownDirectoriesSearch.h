#pragma once

#include "Dragnet/store/SearchDataSource.h"
#include "Dragnet/store/SearchResult.h"

#include <memory>
#include <string>
#include <vector>

namespace trawler {

class KnownDirectoriesCommand;

// The search of a remembered folder: when the query holds a `KnownDirectoriesCommand`, walks its
// folder breadth first on a thread of its own (the whole tree when the query also has words or
// other commands, else only the folder's own entries) and reports what it finds in paced
// batches, then finished. Entries whose names start with "." are neither reported nor entered.
// Without the command it reports nothing at all, not even finished.
class KnownDirectoriesSearch final : public SearchDataSource {
public:
    std::string debugDescription() const override { return "KnownDirectoriesSearch"; }
    bool searchNeverEnds() const override { return neverEnds; }
    // Returns at once; the walk holds the handler until it has reported finished.
    void search(
        QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler) override;
    // Does nothing: the walk polls the handler's stop flag once per folder.
    void searchShouldStop() override { }
    // When the query names a remembered folder: the walk then always reports its end.
    bool willReportFinished(const QueryContainer& query) const override;

    bool neverEnds = false;

    // Whether the walk goes below the folder's own entries.
    static bool descends(const QueryContainer& query, const KnownDirectoriesCommand& command);

    // The walk itself, on the calling thread.
    static void walk(const std::shared_ptr<KnownDirectoriesSearch>& self,
        const QueryContainerPtr& query, const std::shared_ptr<SearchDataSourceDelegate>& handler);
};

} // namespace trawler
