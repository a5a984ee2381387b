#pragma once

#include "Dragnet/commands/SearchManager.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/results/ResultsListFeed.h"
#include "Dragnet/results/ResultsOrder.h"
#include "Dragnet/results/UINode.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class SerialQueue;
}

namespace trawler {

// The searches of one query window, one at a time: the session owns the window's search manager,
// drops the reports of a search that another has replaced, makes the rows off the GUI thread,
// and tells the window what happened through its signals, all emitted on the GUI thread: what
// the search reports arrives on a later turn of the event loop, while `cancel()` and
// `tellStartNow()` emit inside the call. The window's content controller is the one listener;
// it hands each signal on to the progress line and the cards. The results list's rows go to the
// list's feed straight from the thread that made them (see `start`); nothing of the search
// reaches a widget any other way.
//
// The manager, its command sources and its engines are made, started and stopped on the
// session's own start queue, so starting a search costs the GUI thread only the queueing. A
// session lets go of everything when it goes, and a report that arrives after that reaches
// nobody.
//
// A non-widget QObject of the GUI thread; every member is called there.
class SearchSession final : public QObject {
    Q_OBJECT
public:
    // While the running total and the batch are both this small, the batch also goes to the cards.
    static constexpr std::int64_t maximumCards = 2;

    // One batch of a search, made into rows: every batch has rows for the list; while the search
    // has found at most `maximumCards` items it also has its own rows for the cards (the two
    // views never share rows).
    struct Rows {
        QueryContainerPtr query;
        // Empty when the search was started with the list's intake: the rows went there.
        UINodeList listRows;
        bool toCards = false;
        UINodeList cardRows;
        // Items reported in this search so far, this batch included.
        std::int64_t total = 0;
    };

    explicit SearchSession(QObject* parent = nullptr);
    // Stops the running search; nothing is signalled afterwards.
    ~SearchSession() override;

    // Where the managers take their sources from; tests put fakes in.
    std::function<SearchManager::Configuration()> searchManagerConfiguration
        = &SearchManager::Configuration::standard;

    // Stops the running search, if any, and starts one for the query, which carries its
    // location. `searchStarted` follows once the manager has begun.
    //
    // With the results list's intake, taken after the list was emptied for this search, the
    // list's rows go from the thread that made them straight to the list's merge queue, and
    // `rowsFound` (with the count and the cards' rows) is emitted for a batch once the list has
    // taken it in: what the count counts is what the list shows, and the GUI thread sees each
    // batch once. What follows the rows (left out, errors, the end) then takes the list's queue
    // too, so it still comes after them.
    void start(QueryContainerPtr query, SystemItems systemItems,
        std::optional<ResultsListFeed::Intake> list = std::nullopt);
    // Stops the running search, if any, without a new one and without an end: its reports are
    // dropped from now on.
    void stop();
    // The user stopped the search: it stops, its reports still waiting are dropped, and
    // `searchFinished` tells the end at once, so what was found so far stays and is counted.
    // Does nothing when no search was started.
    void cancel();
    // Emits `searchStarted` now for the latest search when its start has not been told yet (it
    // is made off the GUI thread, so Escape right after Return can come first); the start on its
    // way is then not told again. Does nothing without a search.
    void tellStartNow();

    // The query of the latest `start`; nothing before the first.
    const QueryContainerPtr& currentQuery() const { return currentQuery_; }
    // Whether a search was started and not stopped since (`cancel` keeps it: a second Escape
    // tells the end again).
    bool hasSearch() const { return receiver != nullptr; }
    // Whether the latest search runs (neither stopped nor cancelled; it may have finished) for
    // this text, at this location, with this choice of system items.
    bool isRunning(const QString& text, const std::optional<SearchLocation>& location,
        SystemItems systemItems) const;
    // The same, while the search has not yet told its end.
    bool isSearching(const QString& text, const std::optional<SearchLocation>& location,
        SystemItems systemItems) const;
    // Whether a report for `query` belongs to the latest search: its typed text is the same.
    bool isCurrentSearch(const QueryContainerPtr& query) const;

    // For tests: waits until the manager of the latest search has been made (and the earlier
    // one stopped), and gives it; nothing when no search runs.
    std::shared_ptr<SearchManager> currentSearchManager();
    // For tests: waits until the start queue and the manager's report queue are idle.
    void waitUntilIdle();

Q_SIGNALS:
    void searchStarted(const QueryContainerPtr& query);
    void rowsFound(const SearchSession::Rows& rows);
    // The running count of what the search keeps from the window (system and invisible items).
    void itemsNotShown(const ItemsNotShown& counts);
    void searchFinished(const QueryContainerPtr& query);
    void searchError(std::int32_t errorNumber, const std::string& onPath);
    void queryInvalid();

private:
    class Receiver;
    struct Runner;

    void supersede();
    void deliver(unsigned long search, std::function<void()> signal);

    // Reached by the start queue's blocks; never by this object's own members elsewhere.
    std::shared_ptr<Runner> runner;
    std::unique_ptr<platform::SerialQueue> startQueue;
    // The latest search's receiver, what its manager reports to (held weakly by the manager).
    std::shared_ptr<Receiver> receiver;
    // Counts the searches; a report carries the number of its own and is dropped when a later
    // search (or a stop, or a cancel) has changed it.
    unsigned long search = 0;
    // Counts the starts and stops alone: a batch the list took in before a cancel is still
    // counted after it, as the list shows it.
    unsigned long started = 0;
    // Whether `searchStarted` has been emitted for the latest search.
    bool startTold = false;
    QueryContainerPtr currentQuery_;
    SystemItems currentSystemItems = SystemItems::leftOut;
    bool stopped = true;
    // Whether `searchFinished` has been emitted for the latest search.
    bool finished = false;
};

} // namespace trawler
