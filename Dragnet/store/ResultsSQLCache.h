#pragma once

#include "Dragnet/store/PathItem.h"
#include "Dragnet/store/SQLite.h"
#include "Dragnet/store/SearchDataSource.h"
#include "Dragnet/store/SearchResult.h"
#include "Platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform {
class SerialQueue;
}

namespace trawler {

class SearchDataSourceDelegate;

// The in-memory results cache: every file and folder the other sources report during the run,
// one row per disk key and path in the table `pathItems` of the shared in-memory SQLite
// database. Later searches are answered from it (its `search`, a source like the engines), and
// 60 s after the application resigns active it is cut back to a size limit, keeping the rows that
// answered most searches.
//
// Every database statement and every access to the cache's state runs as one block on the serial
// `readWriteCacheQueue()`; the public operations only queue work and return. Each block opens a
// connection of its own; one more connection, never used for statements, stays open for the
// cache's life because the shared in-memory database exists only while a connection is open.
//
// Diagnostics (failed statements, one "Purging: " line per purged row) go to standard output,
// not to the application log.
class ResultsSQLCache final : public SearchDataSource {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    using PrintLine = std::function<void(const std::string& line)>;

    // The cache's own part of the search, which the query language provides because only it can
    // read a query. It runs inside one block of `readWriteCacheQueue()`, reports to `handler`
    // with the cache as source, and may use `openInMemory()`, `incrementUsageCountsOfItems`,
    // `replaceLastSearchResults` and `lastSearchResults()`.
    using SearchImplementation = std::function<void(ResultsSQLCache& cache,
        const QueryContainerPtr& query, const std::shared_ptr<SearchDataSourceDelegate>& handler)>;

    // The purge keeps the summed `rowSize` of the table at or below this many bytes (48 MiB).
    static constexpr std::int64_t purgeLimit = 0x3000000;
    static constexpr std::string_view resignActivePurgeBlockKey = "resignActive Purge";
    // The cache of the application, made on first use and kept for the run.
    static std::shared_ptr<ResultsSQLCache> shared();
    // Another cache on the same database and queue, writing its diagnostics to `printLine`
    // (standard output when empty). For tests and benchmarks.
    static std::shared_ptr<ResultsSQLCache> make(PrintLine printLine = {});

    // The serial queue of all database work, made on first use.
    static platform::SerialQueue& readWriteCacheQueue();

    // Installed once by the query language at start-up. Until then a cache search reports
    // finished and nothing else.
    static void setSearchImplementation(SearchImplementation implementation);

    ResultsSQLCache(Passkey, PrintLine printLine);
    ~ResultsSQLCache() override;
    ResultsSQLCache(const ResultsSQLCache&) = delete;
    ResultsSQLCache& operator=(const ResultsSQLCache&) = delete;

    // Takes a batch for insertion. Results without a disk key, with a size of 2^63 or more,
    // or whose id the latest cache search returned or `add` already tried since, are skipped;
    // a row that is already in the table stays as it is. Once the table and the rows waiting
    // for it come to `intakeLimit` (in `rowSize` bytes, counted by bytes), further results are
    // not taken (`itemsNotTakenForTesting`) until a purge or removal makes room. The rows go in
    // on the cache queue a chunk at a time, each chunk queued behind what came meanwhile.
    // Only the results taken are copied.
    void add(const std::vector<SearchResult>& results);
    static constexpr std::int64_t intakeLimit = purgeLimit;
    void setIntakeLimitForTesting(std::int64_t limit)
    {
        std::lock_guard lock(intakeLock);
        intakeLimit_ = limit;
    }
    static constexpr std::size_t rowsPerDrainBlock = 20000;
    std::size_t itemsNotTakenForTesting() const
    {
        std::lock_guard lock(intakeLock);
        return itemsNotTaken;
    }
    // Queues the deletion of every row whose path is one of `paths`, on any disk.
    void removeMissingFiles(std::vector<std::string> paths);
    // Queues the purge.
    void purgeExcessRecords();

    // A new connection to the shared in-memory database in which the table and its indexes
    // exist, or null (with the reason in `failure`) when it cannot be opened. Its failed
    // statements go to the diagnostics; a refusal by the unique id is no failure.
    std::unique_ptr<SQLite> openInMemory(std::optional<platform::Error>* failure = nullptr) const;

    // Schedules the purge 60 s later, replacing one still pending.
    void applicationDidResignActiveNotification(const platform::Notification& notification);
    // Cancels a scheduled purge that has not started.
    void applicationDidBecomeActiveNotification(const platform::Notification& notification);

    // SearchDataSource
    std::string debugDescription() const override { return "ResultsSQLCache"; }
    bool searchNeverEnds() const override { return false; }
    void search(
        QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler) override;
    // A cache search that has started always runs to its end and reports.
    void searchShouldStop() override { }

    // For the search implementation, inside a block of `readWriteCacheQueue()` only.
    // Queues one block that sets the use count of each row to the count it was read with plus
    // one; nothing for an empty list.
    void incrementUsageCountsOfItems(std::vector<PathItem> items);
    const std::unordered_set<std::string>& lastSearchResults() const { return lastSearchIds; }
    void replaceLastSearchResults(std::unordered_set<std::string> ids);
    void printLine(const std::string& line) const;

    // The size estimate of a row: twice the characters (grapheme clusters) of its disk key, path
    // and id.
    static std::int64_t rowSize(const PathItem& item);

    std::shared_ptr<ResultsSQLCache> sharedFromThis()
    {
        return std::static_pointer_cast<ResultsSQLCache>(shared_from_this());
    }

private:
    static std::shared_ptr<ResultsSQLCache> create(PrintLine printLine);
    static std::int64_t intakeSize(const SearchResult& result);
    void drainPending();
    // Reads the size of the table for the intake.
    void recount(SQLite& db);
    void insertBatch(std::vector<SearchResult>& results);
    void deletePaths(const std::vector<std::string>& paths);
    void raiseUsageCounts(const std::vector<PathItem>& items);
    void purge();

    // Ids that `add` does not insert: those of the latest cache search and every id tried since.
    std::unordered_set<std::string> lastSearchIds;
    std::unique_ptr<SQLite> databaseInMemory;
    // The rows taken and not yet inserted, and the sizes `add` weighs against `intakeLimit`.
    mutable std::mutex intakeLock;
    std::deque<SearchResult> pending;
    std::int64_t pendingEstimate = 0;
    std::int64_t tableEstimate = 0;
    std::int64_t intakeLimit_ = intakeLimit;
    std::size_t itemsNotTaken = 0;
    bool drainQueued = false;
    // Cache queue only: the table's size is read again before the next insertion.
    bool recountTable = true;
    PrintLine printer;
    std::vector<platform::NotificationCenter::Token> observers;
};

} // namespace trawler
