#pragma once

#include "Dragnet/store/SearchManagerDelegate.h"

#include <memory>
#include <mutex>

namespace trawler {

class QueryWindowContentController;
class ResultsOutlineViewVC;

// What a query window's search manager holds (weakly) as its delegate. The manager reports on
// its own queue; there this object drops reports of a superseded query and makes the rows, so no
// row is made on the GUI thread. It reaches the window only through operations queued for the
// window, and the results list only while the window lives: the window lets go of it, under its
// lock, when it closes, so nothing is ever delivered to a closed window.
class QueryWindowSearchDelegate final : public SearchManagerDelegate {
public:
    // While the running total and the batch are both this small, the batch also goes to the cards.
    static constexpr std::int64_t maximumCards = 2;

    QueryWindowSearchDelegate(QueryWindowContentController* window, ResultsOutlineViewVC* list);

    // The query of the window's latest search; reports of other queries are dropped. A query
    // counts as the same search when its typed text is the same.
    void setCurrentQuery(QueryContainerPtr query);
    QueryContainerPtr currentQuery() const;
    bool isCurrentSearch(const QueryContainerPtr& query) const;

    // GUI thread, when the window closes: nothing is delivered afterwards.
    void windowWillClose();

    void searchManagerIsBeginingSearches(const QueryContainerPtr& query) override;
    void searchManagerFoundItems(std::vector<SearchResult> items,
        std::int64_t totalNumberOfResultsReturnedSoFar, const QueryContainerPtr& forQuery) override;
    void searchManagerItemsNotShown(
        const ItemsNotShown& counts, const QueryContainerPtr& forQuery) override;
    void searchManagerHasFinishedAllSearches(const QueryContainerPtr& query) override;
    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) override;
    void searchInvalidQuery() override;

private:
    static bool sameSearch(const QueryContainerPtr& a, const QueryContainerPtr& b);

    mutable std::mutex mutex;
    // Both cleared together when the window closes.
    QueryWindowContentController* window;
    ResultsOutlineViewVC* list;
    QueryContainerPtr currentQuery_;
};

} // namespace trawler
