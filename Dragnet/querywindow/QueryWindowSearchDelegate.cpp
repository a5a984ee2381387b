/*
 * Carries the reports of a search to the query window, dropping those of a search that is no
 * longer current. A batch of found items is checked against the current query, turned into rows,
 * checked again under the lock, then queued for the cards and progress line and added to the list.
 * The window, the list and the current query are shared between threads, and one mutex guards all
 * three.
 */
#include "Dragnet/querywindow/QueryWindowSearchDelegate.h"

#include "Dragnet/core/Logger.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/querywindow/MainOperationQueue.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/UINode.h"

namespace trawler {

QueryWindowSearchDelegate::QueryWindowSearchDelegate(
    QueryWindowContentController* window, ResultsOutlineViewVC* list)
    : window(window)
    , list(list)
{
}

// Once this returns, a batch of the previous search that has not yet passed its check under the
// lock is dropped, unless the typed text is the same. Set the new query before clearing the list
// for it.
void QueryWindowSearchDelegate::setCurrentQuery(QueryContainerPtr query)
{
    std::lock_guard lock(mutex);
    currentQuery_ = std::move(query);
}

QueryContainerPtr QueryWindowSearchDelegate::currentQuery() const
{
    std::lock_guard lock(mutex);
    return currentQuery_;
}

// Two null queries count as the same search, a null and a real one do not. Separate query objects
// with equal text match.
bool QueryWindowSearchDelegate::sameSearch(const QueryContainerPtr& a, const QueryContainerPtr& b)
{
    if (!a || !b)
        return !a && !b;
    return a->baseString == b->baseString;
}

// Takes the lock through currentQuery(), and the mutex is not recursive, so code that already
// holds it must call sameSearch() with currentQuery_ instead. The answer can be out of date as
// soon as it is returned.
bool QueryWindowSearchDelegate::isCurrentSearch(const QueryContainerPtr& query) const
{
    return sameSearch(query, currentQuery());
}

void QueryWindowSearchDelegate::windowWillClose()
{
    // Waits for a batch that is being handed over under the lock; a report that takes the lock
    // later finds null and stops.
    std::lock_guard lock(mutex);
    window = nullptr;
    list = nullptr;
}

void QueryWindowSearchDelegate::searchManagerIsBeginingSearches(const QueryContainerPtr& query)
{
    QueryWindowContentController* told;
    {
        std::lock_guard lock(mutex);
        told = window;
    }
    if (told)
        told->searchManagerIsBeginingSearches(query);
}

void QueryWindowSearchDelegate::searchManagerFoundItems(std::vector<SearchResult> items,
    std::int64_t totalNumberOfResultsReturnedSoFar, const QueryContainerPtr& forQuery)
{
    // An early way out that saves making rows for a stale batch. The null test is separate because
    // a null query would match a null current one, and forQuery is dereferenced below.
    if (!forQuery || !isCurrentSearch(forQuery))
        return;
    // With a limit of 2, a batch of two that brings the total to 2 goes to the cards; one more
    // item makes the total 3 and brings up the results table instead. The list receives the batch
    // in both cases.
    const bool toCards = totalNumberOfResultsReturnedSoFar <= maximumCards
        && items.size() <= static_cast<std::size_t>(maximumCards);
    // The cards and the list never share rows: each view changes its own.
    std::vector<std::shared_ptr<UINode>> cardRows;
    if (toCards)
        cardRows = uinodes(items, forQuery->searchWordStrings);
    std::vector<std::shared_ptr<UINode>> listRows = uinodes(items, forQuery->searchWordStrings);

    // The check is repeated under the lock that a new search takes to change the query, so a
    // batch of a replaced search never reaches the list after the list was cleared for the next.
    std::lock_guard lock(mutex);
    if (!window || !sameSearch(forQuery, currentQuery_))
        return;
    // The operations run later, when the member may already be null, so they capture this copy and
    // not the delegate.
    QueryWindowContentController* target = window;
    if (toCards)
        addOperationOnMain(target, [target, rows = std::move(cardRows)]() mutable {
            target->showCardsWithRows(std::move(rows));
        });
    else
        addOperationOnMain(target, [target] { target->showResultsTableUnlessShown(); });
    addOperationOnMain(target, [target, totalNumberOfResultsReturnedSoFar, forQuery] {
        // Another search (or a text left unsearched) may have taken the line since.
        if (sameSearch(forQuery, target->currentQuery()))
            target->progressVC->searchManagerTotalResultsFound(totalNumberOfResultsReturnedSoFar);
    });
    // Called directly on the reporting thread with the lock still held, so windowWillClose()
    // cannot clear the list between the check and this call.
    list->addResults(std::move(listRows), forQuery);
}

void QueryWindowSearchDelegate::searchManagerItemsNotShown(
    const ItemsNotShown& counts, const QueryContainerPtr& forQuery)
{
    std::lock_guard lock(mutex);
    if (!window || !sameSearch(forQuery, currentQuery_))
        return;
    QueryWindowContentController* target = window;
    addOperationOnMain(
        target, [target, counts] { target->progressVC->searchManagerItemsNotShown(counts); });
}

void QueryWindowSearchDelegate::searchManagerHasFinishedAllSearches(const QueryContainerPtr& query)
{
    Logger::LogFunc();
    std::lock_guard lock(mutex);
    if (!window || !sameSearch(query, currentQuery_))
        return;
    QueryWindowContentController* target = window;
    // Checked a second time when the operation runs, since a new search may have begun while it
    // was queued; its progress must not be marked as complete by the old one.
    addOperationOnMain(target, [target, query] {
        if (sameSearch(query, target->currentQuery()))
            target->progressVC->searchesSearchesHaveCompletedNotification();
    });
}

void QueryWindowSearchDelegate::searchErrorOccured(
    std::int32_t errorNumber, const std::string& onPath)
{
    QueryWindowContentController* told;
    {
        std::lock_guard lock(mutex);
        told = window;
    }
    if (told)
        told->searchErrorOccured(errorNumber, onPath);
}

void QueryWindowSearchDelegate::searchInvalidQuery()
{
    QueryWindowContentController* told;
    {
        std::lock_guard lock(mutex);
        told = window;
    }
    if (told)
        told->searchInvalidQuery();
}

} // namespace trawler
