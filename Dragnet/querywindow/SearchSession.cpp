#include "Dragnet/querywindow/SearchSession.h"

#include "Dragnet/core/Logger.h"
#include "Dragnet/store/SearchManagerDelegate.h"
#include "Platform/dispatch/QueuedCall.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/dispatch/WorkerThreads.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <span>
#include <thread>

namespace trawler {

// What the start queue's blocks share: the running manager lives only there.
struct SearchSession::Runner {
    std::shared_ptr<SearchManager> manager;
    // The receiver of that manager, kept as long as the manager is.
    std::shared_ptr<Receiver> receiver;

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
//
// The rows of a batch are made on the receiver's own queue, so that the manager goes on with its
// next batch meanwhile; the reports that follow rows (what was left out, the end) go through
// that queue too, and so reach the window in the order the manager made them.
class SearchSession::Receiver final : public SearchManagerDelegate {
public:
    // The first batch of a search larger than this shows this many rows first, made ahead of
    // the rest.
    static constexpr std::size_t firstRows = 256;
    // The rows of a larger batch are made and handed on this many at a time.
    static constexpr std::size_t rowsPerPart = 8192;

    Receiver(SearchSession* session, unsigned long search, unsigned long started,
        QueryContainerPtr query, std::optional<ResultsListFeed::Intake> list)
        : session(session)
        , search(search)
        , started(started)
        , query(std::move(query))
        , list(std::move(list))
    {
    }

    // Blocks until the reports received so far have been handed to the GUI thread.
    void waitUntilIdle() { rowQueue.waitUntilIdle(); }

    // Reports of this search are dropped from now on; the GUI thread drops those on their way.
    void supersede() { *superseded = true; }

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
        if (*superseded || !sameSearch(forQuery))
            return;
        rowQueue.async([this, items = std::move(items), total = totalNumberOfResultsReturnedSoFar,
                           forQuery] { handOn(items, total, forQuery); });
    }

    void searchManagerItemsNotShown(
        const ItemsNotShown& counts, const QueryContainerPtr& forQuery) override
    {
        if (*superseded || !sameSearch(forQuery))
            return;
        rowQueue.async([this, counts] {
            afterRows([counts](SearchSession& told) { Q_EMIT told.itemsNotShown(counts); });
        });
    }

    void searchManagerHasFinishedAllSearches(const QueryContainerPtr& finished) override
    {
        Logger::LogFunc();
        if (*superseded || !sameSearch(finished))
            return;
        rowQueue.async([this, finished] {
            afterRows([finished](SearchSession& told) {
                told.finished = true;
                Q_EMIT told.searchFinished(finished);
            });
        });
    }

    // Errors and the invalid query come on the road of the rows and the end, so they reach the
    // window in order with them; a replaced search's errors are dropped like its rows.
    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) override
    {
        if (*superseded)
            return;
        rowQueue.async([this, errorNumber, onPath] {
            afterRows([errorNumber, onPath](
                          SearchSession& told) { Q_EMIT told.searchError(errorNumber, onPath); });
        });
    }

    void searchInvalidQuery() override
    {
        if (*superseded)
            return;
        rowQueue.async(
            [this] { afterRows([](SearchSession& told) { Q_EMIT told.queryInvalid(); }); });
    }

private:
    // Row queue: makes the rows of a batch (off the GUI thread, which only hands them on) and
    // hands them on, a large batch a part at a time: the list merges one part while the next is
    // made. The first rows of a search go ahead of the rest of their batch.
    void handOn(const std::vector<SearchResult>& items, std::int64_t total,
        const QueryContainerPtr& forQuery)
    {
        const std::int64_t before = total - static_cast<std::int64_t>(items.size());
        const bool toCards
            = total <= maximumCards && items.size() <= static_cast<std::size_t>(maximumCards);
        std::size_t made = 0;
        while (made < items.size() && !*superseded) {
            const std::size_t part = before == 0 && made == 0 ? firstRows : rowsPerPart;
            const std::size_t end = std::min(items.size(), made + part);
            const std::span<const SearchResult> rows(items.data() + made, end - made);
            auto batch = std::make_shared<Rows>();
            batch->query = forQuery;
            batch->total = before + static_cast<std::int64_t>(end);
            batch->toCards = toCards;
            if (toCards)
                batch->cardRows = uinodes(rows, forQuery->searchWordStrings, 1);
            UINodeList listRows = uinodes(rows, forQuery->searchWordStrings, rowThreads());
            if (list)
                list->add(std::move(listRows), forQuery->searchWordStrings, admitter(batch));
            else {
                batch->listRows = std::move(listRows);
                post([batch](SearchSession& told) { Q_EMIT told.rowsFound(*batch); });
            }
            made = end;
        }
    }

    static unsigned rowThreads()
    {
        return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    }

    bool sameSearch(const QueryContainerPtr& other) const
    {
        return other && query && other->baseString == query->baseString;
    }

    // For the list's merge queue, which runs it just before it merges the batch: a batch of a
    // search the user stopped is dropped there; one taken in is told to the GUI thread, where
    // only a later search (not a cancel) drops it, as the list still shows its rows.
    std::function<bool()> admitter(std::shared_ptr<Rows> batch) const
    {
        return [batch = std::move(batch), superseded = superseded, session = session,
                   started = started] {
            if (*superseded)
                return false;
            platform::queueCall(QCoreApplication::instance(), [session, started, batch] {
                if (session && session->started == started)
                    Q_EMIT session->rowsFound(*batch);
            });
            return true;
        };
    }

    // What follows the rows: through the list's merge queue when they go there, so that it
    // reaches the window after them.
    template <class Signal> void afterRows(Signal signal)
    {
        if (list)
            list->then(poster(std::move(signal)));
        else
            post(std::move(signal));
    }

    template <class Signal> void post(Signal signal) const { poster(std::move(signal))(); }

    // Queues the signal for the GUI thread when called, on any thread: it holds nothing of the
    // receiver, which may be gone by then.
    template <class Signal> std::function<void()> poster(Signal signal) const
    {
        return [session = session, search = search, signal = std::move(signal)] {
            platform::queueCall(QCoreApplication::instance(), [session, search, signal] {
                if (!session || session->search != search)
                    return;
                signal(*session);
            });
        };
    }

    // Copied on any thread (a copy only counts a reference), read on the GUI thread alone.
    const QPointer<SearchSession> session;
    const unsigned long search;
    const unsigned long started;
    const QueryContainerPtr query;
    // The road of the list's rows, when the window gave one.
    const std::optional<ResultsListFeed::Intake> list;
    // Shared with the batches on the list's merge queue, which may outlive this receiver.
    const std::shared_ptr<std::atomic<bool>> superseded
        = std::make_shared<std::atomic<bool>>(false);
    // Last: it runs what it holds, and joins its thread, while the members above still exist.
    platform::SerialQueue rowQueue { "SearchSession rows" };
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
    ++started;
    if (receiver)
        receiver->supersede();
    receiver.reset();
}

void SearchSession::start(
    QueryContainerPtr query, SystemItems systemItems, std::optional<ResultsListFeed::Intake> list)
{
    supersede();
    currentQuery_ = query;
    currentSystemItems = systemItems;
    stopped = false;
    finished = false;
    startTold = false;
    auto made = std::make_shared<Receiver>(this, search, started, query, std::move(list));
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
    if (runner->receiver)
        runner->receiver->waitUntilIdle();
}

} // namespace trawler
