#include "Dragnet/querywindow/SearchSession.h"

#include "Dragnet/core/Logger.h"
#include "Dragnet/store/SearchManagerDelegate.h"
#include "Platform/dispatch/QueuedCall.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/dispatch/WorkerThreads.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>

namespace trawler {

// What the start queue's blocks share: the running manager lives only there.
struct SearchSession::Runner {
    std::shared_ptr<SearchManager> manager;
    // The receiver of that manager, kept as long as the manager is.
    std::shared_ptr<SearchManagerDelegate> receiver;

    // Start queue only.
    void stopManager(bool dropWaitingReports)
    {
        if (!manager)
            return;
        manager->stop();
        if (dropWaitingReports)
            manager->cancelPendingReports();
    }
    // Stops the manager and lets go of it: letting go waits for its queued reports, so that
    // happens on a worker of its own, neither here (the next search would wait) nor on the GUI
    // thread.
    void retireManager()
    {
        if (!manager)
            return;
        manager->stop();
        platform::WorkerThreads::start(
            [manager = std::move(manager), receiver = std::move(receiver)]() mutable {
                manager.reset();
                receiver.reset();
            });
        manager = nullptr;
        receiver = nullptr;
    }
};

// What one search's manager reports to. It knows its own search and nothing of the window but
// the session, which it reaches only on the GUI thread, and only while it exists: every report
// goes there as a queued call on the application object (which outlives every window), carrying
// a guard that is read on the GUI thread alone.
class SearchSession::Receiver final : public SearchManagerDelegate {
public:
    Receiver(SearchSession* session, unsigned long search, QueryContainerPtr query)
        : session(session)
        , search(search)
        , query(std::move(query))
    {
    }

    // Reports of this search are dropped from now on; the GUI thread drops those on their way.
    void supersede() { superseded = true; }

    void searchManagerIsBeginingSearches(const QueryContainerPtr& began) override
    {
        post([began](SearchSession& told) {
            if (told.startTold)
                return;
            told.startTold = true;
            Q_EMIT told.searchStarted(began);
        });
    }

    void searchManagerFoundItems(std::vector<SearchResult> items,
        std::int64_t totalNumberOfResultsReturnedSoFar, const QueryContainerPtr& forQuery) override
    {
        if (superseded || !sameSearch(forQuery))
            return;
        auto rows = std::make_shared<Rows>();
        rows->query = forQuery;
        rows->total = totalNumberOfResultsReturnedSoFar;
        rows->toCards = totalNumberOfResultsReturnedSoFar <= maximumCards
            && items.size() <= static_cast<std::size_t>(maximumCards);
        // Made here, on the manager's queue: the GUI thread only hands them on.
        if (rows->toCards)
            rows->cardRows = uinodes(items, forQuery->searchWordStrings);
        rows->listRows = uinodes(items, forQuery->searchWordStrings);
        post([rows](SearchSession& told) { Q_EMIT told.rowsFound(*rows); });
    }

    void searchManagerItemsNotShown(
        const ItemsNotShown& counts, const QueryContainerPtr& forQuery) override
    {
        if (superseded || !sameSearch(forQuery))
            return;
        post([counts](SearchSession& told) { Q_EMIT told.itemsNotShown(counts); });
    }

    void searchManagerHasFinishedAllSearches(const QueryContainerPtr& finished) override
    {
        Logger::LogFunc();
        if (superseded || !sameSearch(finished))
            return;
        post([finished](SearchSession& told) {
            told.finished = true;
            Q_EMIT told.searchFinished(finished);
        });
    }

    // Errors come on the road of the rows and the end, so they reach the window in order with
    // them; a replaced search's errors are dropped like its rows.
    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) override
    {
        if (superseded)
            return;
        post([errorNumber, onPath](
                 SearchSession& told) { Q_EMIT told.searchError(errorNumber, onPath); });
    }

    void searchInvalidQuery() override
    {
        if (superseded)
            return;
        post([](SearchSession& told) { Q_EMIT told.queryInvalid(); });
    }

private:
    bool sameSearch(const QueryContainerPtr& other) const
    {
        return other && query && other->baseString == query->baseString;
    }

    template <class Signal> void post(Signal signal)
    {
        platform::queueCall(QCoreApplication::instance(),
            [session = session, search = search, signal = std::move(signal)] {
                if (!session || session->search != search)
                    return;
                signal(*session);
            });
    }

    // Copied on any thread (a copy only counts a reference), read on the GUI thread alone.
    const QPointer<SearchSession> session;
    const unsigned long search;
    const QueryContainerPtr query;
    std::atomic<bool> superseded { false };
};

SearchSession::SearchSession(QObject* parent)
    : QObject(parent)
    , runner(std::make_shared<Runner>())
    , startQueue(std::make_unique<platform::SerialQueue>("SearchSession startQueue"))
{
}

SearchSession::~SearchSession()
{
    supersede();
    startQueue->waitUntilIdle();
    // The search stops now, as the window goes, and reports to nobody from now on.
    runner->receiver.reset();
    runner->retireManager();
}

bool SearchSession::isCurrentSearch(const QueryContainerPtr& query) const
{
    if (!query || !currentQuery_)
        return !query && !currentQuery_;
    return query->baseString == currentQuery_->baseString;
}

bool SearchSession::isRunning(const QString& text, const std::optional<SearchLocation>& location,
    SystemItems systemItems) const
{
    if (stopped || !currentQuery_ || currentQuery_->baseString != text)
        return false;
    return currentQuery_->whereLocation == location && currentSystemItems == systemItems;
}

bool SearchSession::isSearching(const QString& text, const std::optional<SearchLocation>& location,
    SystemItems systemItems) const
{
    return !finished && isRunning(text, location, systemItems);
}

void SearchSession::supersede()
{
    ++search;
    if (receiver)
        receiver->supersede();
    receiver.reset();
}

void SearchSession::start(QueryContainerPtr query, SystemItems systemItems)
{
    supersede();
    currentQuery_ = query;
    currentSystemItems = systemItems;
    stopped = false;
    finished = false;
    startTold = false;
    auto made = std::make_shared<Receiver>(this, search, query);
    receiver = made;
    startQueue->async([runner = runner, receiver = std::weak_ptr<Receiver>(made), query,
                          systemItems, configuration = searchManagerConfiguration] {
        runner->retireManager();
        // Replaced again before it began (the user typed on): nothing to start.
        const std::shared_ptr<Receiver> reportTo = receiver.lock();
        if (!reportTo)
            return;
        runner->receiver = reportTo;
        runner->manager = SearchManager::make(reportTo, systemItems, configuration());
        runner->manager->searchFor(query);
    });
}

void SearchSession::stop()
{
    supersede();
    stopped = true;
    startQueue->async([runner = runner] { runner->retireManager(); });
}

void SearchSession::cancel()
{
    if (!receiver)
        return;
    // Reports on their way are dropped; the search keeps its place as the latest one.
    ++search;
    stopped = true;
    finished = true;
    receiver->supersede();
    startQueue->async([runner = runner] { runner->stopManager(true); });
    Q_EMIT searchFinished(currentQuery_);
}

void SearchSession::tellStartNow()
{
    if (!receiver || startTold)
        return;
    startTold = true;
    Q_EMIT searchStarted(currentQuery_);
}

std::shared_ptr<SearchManager> SearchSession::currentSearchManager()
{
    startQueue->waitUntilIdle();
    return runner->manager;
}

void SearchSession::waitUntilIdle()
{
    startQueue->waitUntilIdle();
    if (runner->manager)
        runner->manager->waitUntilReturnQueueIsIdle();
}

} // namespace trawler
