#include "Dragnet/engines/DiskCatalogDataSource.h"

#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"

namespace trawler {

DiskCatalogDataSource::DiskCatalogDataSource(std::shared_ptr<DiskCatalogDataEngine> engine)
    : engine_(engine ? engine : DiskCatalogDataEngine::shared())
{
}

void DiskCatalogDataSource::search(
    QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler)
{
    if (!handler)
        return; // nobody to report to
    const std::shared_ptr<SearchDataSource> self = shared_from_this();
    const auto engine = engine_.lock();
    if (!engine || !query) {
        handler->searchDataSourceFinishedSearch(self, query);
        return;
    }
    // Queued before the search, so the search sees the folders of the results so far.
    engine->catalogSearchResultPaths();
    // The queue belongs to the engine, so the engine outlives every block on it.
    DiskCatalogDataEngine* const catalog = engine.get();
    catalog->catalogsAccessQueue.async([catalog, self, query, handler] {
        const auto& word = query->querySearchArguments.word;
        if (word && !catalog->catalogWorkStopped()) {
            std::vector<SearchResult> found = catalog->searchFor(*word, *query);
            std::vector<SearchResult> passed;
            passed.reserve(found.size());
            for (SearchResult& result : found) {
                if (query->stringIncludesWordsFromQuery(std::string_view(result.path)))
                    passed.push_back(std::move(result));
            }
            handler->searchResults(std::move(passed), self);
        }
        handler->searchDataSourceFinishedSearch(self, query);
    });
}

} // namespace trawler
