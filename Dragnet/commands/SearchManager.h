#pragma once

#include "Dragnet/commands/SeenPaths.h"
#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/language/IgnoreListMatcher.h"
#include "Dragnet/store/SearchDataSource.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Dragnet/store/SearchManagerDelegate.h"
#include "Dragnet/store/SearchResult.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class SerialQueue;
}

namespace trawler {

// Whether a search delivers the items that count as system, invisible or inside a package
// (`SearchManager::isSystemItem`): the location menu's "search inside system folders" choice,
// made for each search.
enum class SystemItems { leftOut, included };

// Runs one query: hands it to the command data sources, starts the engines when the query leaves
// them something to do, feeds every batch to the results cache and the disk catalog, and on its
// own serial queue drops what was already examined, what lies outside the location and what
// fails the query, then reports the rest, the running total, errors and the end of the search to
// its delegate.
//
// Made with `make()` and held by `std::shared_ptr`: every source keeps the manager (its handler)
// while it may still report, so a manager outlives its window's reference until its last source
// lets go. The manager holds its delegate weakly.
//
// Threads: creation, `searchFor` and `stop` on one thread, the manager's own: in the application
// the start queue of a query window's search session, never the GUI thread (a test may use its
// own thread); the delegate calls of `SearchDataSourceDelegate` from any thread, concurrently.
class SearchManager final : public SearchDataSourceDelegate,
                            public std::enable_shared_from_this<SearchManager> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // One command data source, and whether it lives beyond a search (the shared
    // show-applications source), in which case stopping a search leaves it running.
    struct CommandSource {
        std::shared_ptr<SearchDataSource> source;
        bool sharedBetweenSearches = false;
    };

    // Where the manager's sources and sinks come from. `standard()` is the application's; tests
    // put fake sources in.
    struct Configuration {
        // The command data sources, made once per manager, in order.
        std::function<std::vector<CommandSource>()> commandBasedDataSources;
        // The engines, made by `searchFor` when the query gives them something to do, in the
        // order they are started.
        std::function<std::vector<std::shared_ptr<SearchDataSource>>()> engines;
        // Where each batch goes before it is filtered (each only queues work and returns, and
        // copies what it keeps).
        std::function<void(const std::vector<SearchResult>&)> addToResultsCache;
        std::function<void(const std::vector<SearchResult>&)> addToDiskCatalog;
        // Whether a source is the results cache, whose rows are not fed back to it.
        std::function<bool(const SearchDataSource&)> isResultsCache;
        // Called as a manager that met many items goes, once what it held is freed: the
        // allocator keeps freed memory for reuse unless asked to give it back.
        std::function<void()> returnFreedMemory;
        // A source that hands on a batch while this many items wait for delivery waits until
        // fewer do (or the search stops), so that a walk faster than the filtering does not
        // hold most of the disk in memory; the walk pauses meanwhile.
        std::size_t deliveryBacklogLimit = 50000;
        // Told on a source's thread as it begins such a wait.
        std::function<void()> waitsForDelivery;

        static Configuration standard();
    };

    // The query and the location of a search come with `searchFor` (the query carries its
    // location).
    static std::shared_ptr<SearchManager> make(std::weak_ptr<SearchManagerDelegate> delegate,
        SystemItems systemItems, Configuration configuration = Configuration::standard());

    SearchManager(Passkey, std::weak_ptr<SearchManagerDelegate> delegate, SystemItems systemItems,
        Configuration configuration);
    ~SearchManager() override;
    SearchManager(const SearchManager&) = delete;
    SearchManager& operator=(const SearchManager&) = delete;

    // Starts the search for the query, at the location it carries; once. Creation, `searchFor`
    // and `stop` run on one thread, which need not be the GUI thread (a query window starts its
    // searches off it).
    void searchFor(QueryContainerPtr query);
    // Stops the search: nothing more is reported but errors, invalid queries and an end already
    // queued. The engines and the manager's own command searches are told to stop; the shared
    // show-applications source is left as it is. Later calls do nothing.
    void stop();
    // Drops the reports still waiting on the return queue (found items and the end); the one
    // being delivered finishes. For a window whose user stopped the search.
    void cancelPendingReports();

    // SearchDataSourceDelegate
    bool shouldStop() const override;
    void searchResults(std::vector<SearchResult> results,
        const std::shared_ptr<SearchDataSource>& fromDataSource) override;
    void searchDataSourceFinishedSearch(const std::shared_ptr<SearchDataSource>& forDataSource,
        const QueryContainerPtr& forQuery) override;
    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) override;
    void searchInvalidQuery() override;
    // Where the delegate shows them, or the query's commands test them.
    bool resultsNeedSizesAndDates() const override { return resultsNeedSizesAndDates_; }

    // The "searchInsideSystemAndApps" setting as the intake of every batch reads it: a mirror
    // kept current from the settings at each manager's creation and whenever the preferences
    // are announced as changed, so no batch reads the settings file.
    static bool searchInsideSystemAndAppsSetting();
    static void refreshSearchInsideSystemAndAppsSetting();
    // Puts a value in the mirror without touching the settings, until they are read again (the
    // query harness's choice for one run).
    static void setSearchInsideSystemAndAppsSetting(bool value);

    // Whether an item counts as a system, invisible or in-package item for the filters of the
    // "search inside system folders" choice. An installed application's desktop entry never
    // does, although the applications folders lie in system or hidden folders on Linux.
    static bool isSystemItem(FSUtilities& utilities, std::string_view path);

    // Why the window would not be shown an item that passes the location and the query.
    enum class LeftOut { no, inSystemFolder, invisible };
    // For a folder the user chose (the single folder of the location, a remembered folder of the
    // query) that itself lies in a system folder or is hidden: the items inside it are tested
    // only for what lies below it. Other paths as `isSystemItem` tests them.
    static LeftOut leftOutAs(FSUtilities& utilities, std::string_view path,
        const std::vector<std::string>& chosenSystemFolders);
    // The folders of `query` the user chose that `isSystemItem` would leave out, volume roots
    // excepted; without a trailing "/".
    static std::vector<std::string> chosenSystemFolders(const QueryContainer& query);

    const bool searchInsideSystemAndApps;
    // The window the manager reports to, held weakly.
    const std::weak_ptr<SearchManagerDelegate>& delegate() const { return delegate_; }
    // The command data sources, made with the manager.
    const std::vector<CommandSource>& commandBasedDataSources() const
    {
        return commandBasedDataSources_;
    }
    // The engines `searchFor` started (none when the query left them nothing to do), and the
    // query it was given: set on the manager's own thread (see Threads above) before any source
    // starts, read only afterwards.
    const std::vector<std::shared_ptr<SearchDataSource>>& activeDataSources() const
    {
        return activeDataSources_;
    }
    const QueryContainerPtr& currentSearchQuery() const { return currentSearchQuery_; }

    // For tests: blocks until every block queued so far on the return queue has run.
    void waitUntilReturnQueueIsIdle();
    std::int64_t numberOfResultsReturnedForTesting() const { return numberOfResultsReturned_; }
    int numberOfSearchesToCompleteForTesting() const { return numberOfSearchesToComplete_; }
    // After `waitUntilReturnQueueIsIdle`.
    ItemsNotShown itemsNotShownForTesting() const { return itemsNotShown_; }

private:
    std::weak_ptr<SearchManagerDelegate> delegate_;
    std::vector<CommandSource> commandBasedDataSources_;
    std::vector<std::shared_ptr<SearchDataSource>> activeDataSources_;
    QueryContainerPtr currentSearchQuery_;

    // The blocks of the return queue reach the manager by plain pointer: the manager runs every
    // queued block before it lets its members go (see the destructor).
    void deliver(std::vector<SearchResult> batch, const std::string& sourceDescription);
    void countFinished();
    void notifyThatSearchHaveCompleted();
    bool stopFlagIsSet() const;
    void waitForDeliveryToCatchUp();
    // Appends the expansion of the items of a folder, given followed by "/": the folders along
    // it whose names hold a search word, as the query expands them, leaving out those already
    // examined or recorded; and the node of each.
    void expandFolder(std::string_view text, std::vector<SearchResult>& into,
        std::vector<std::optional<SeenPaths::Node>>& nodes);

    Configuration configuration_;
    // From this many items met, letting a search go is worth handing memory back.
    static constexpr std::size_t manyItems = 10000;
    // Set once by `stop()`, read by every source's thread. A plain atomic flag: a semaphore's
    // try-and-give-back test can see another thread's test as "set" while both run.
    std::atomic<bool> shouldStopSearching_ { false };
    // Used only on the return queue.
    FSUtilities mergeQueueFSUtilities_;
    // Counted sources that have not yet reported finished; counted up on the manager's own thread
    // before any engine starts, counted down on the return queue.
    std::atomic<int> numberOfSearchesToComplete_ { 0 };
    // Every path recorded (delivered or dropped for good) and every folder expansion has
    // looked at; touched only on the return queue.
    SeenPaths seenPaths_;
    // Whether the query has a search word for expansion to look for; set by `searchFor` before
    // any source starts.
    bool hasSearchWords_ = false;
    // Set by `searchFor` before any source starts.
    bool resultsNeedSizesAndDates_ = true;
    // `chosenSystemFolders` of the query; set by `searchFor` before any source starts.
    std::vector<std::string> chosenSystemFolders_;
    // The query's ignore list prepared for its items; set by `searchFor` before any source
    // starts.
    IgnoreListMatcher ignoreList_;
    // Touched only on the return queue.
    ItemsNotShown itemsNotShown_;
    std::atomic<std::int64_t> numberOfResultsReturned_ { 0 };
    // The items queued for delivery and not yet delivered or dropped; shared with the blocks
    // that hold them, which may be dropped after the manager.
    struct Backlog {
        std::mutex lock;
        std::condition_variable changed;
        std::size_t items = 0;
    };
    std::shared_ptr<Backlog> backlog_ = std::make_shared<Backlog>();
    // "SearchManager returnResultsQueue": all filtering, counting, found-items and finished
    // reports run on it. Destroyed with the manager (after its queued blocks have run).
    std::unique_ptr<platform::SerialQueue> returnResultsQueue_;
};

} // namespace trawler
