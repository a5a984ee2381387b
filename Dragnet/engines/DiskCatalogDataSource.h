#pragma once

#include "Dragnet/store/SearchDataSource.h"

#include <memory>
#include <string>

namespace trawler {

class DiskCatalogDataEngine;

// The disk catalog as a source of one search: first lists the folders of earlier results that
// are still waiting, then answers the query's name word from the catalog in one batch, and
// reports that it has finished. It is never interrupted and reports no errors.
class DiskCatalogDataSource final : public SearchDataSource {
public:
    // Null: the shared catalog. The source does not keep the catalog alive.
    explicit DiskCatalogDataSource(std::shared_ptr<DiskCatalogDataEngine> engine = nullptr);

    std::string debugDescription() const override { return "DiskCatalogDataSource"; }
    bool searchNeverEnds() const override { return false; }
    void search(
        QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler) override;
    // A catalog search is short and runs to its end; the search manager ignores what comes
    // after a stop.
    void searchShouldStop() override { }

private:
    std::weak_ptr<DiskCatalogDataEngine> engine_;
};

} // namespace trawler
