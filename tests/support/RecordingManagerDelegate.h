/*
 * Keeps one ordered, append-only log of what a search manager tells its delegate, so that a test
 * can drive a search and then check or wait on what came out. Each override fills a fresh report
 * and hands it to a single recording step, which stamps the thread, appends under the mutex and
 * wakes the waiters. The readers work on copies of that log, so a test can go through them while
 * other threads still report. The waits look at the log itself under the same mutex.
 */
#pragma once

#include "Dragnet/store/SearchManagerDelegate.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A query window stand-in that records every report of a search manager with the thread it came
// on. Safe from several threads; tests wait for reports on a condition variable, never a timer.
class RecordingManagerDelegate final : public trawler::SearchManagerDelegate {
public:
    enum class Kind { begins, foundItems, finished, error, invalidQuery, itemsNotShown };

    // One record shape serves every kind: an override fills just the fields its call brings, and
    // the others keep their defaults. An error report, for example, has a null `query` and a
    // `total` of 0, so check `kind` before reading the rest.
    struct Report {
        Kind kind = Kind::begins;
        std::vector<trawler::SearchResult> items;
        std::int64_t total = 0;
        trawler::QueryContainerPtr query;
        trawler::ItemsNotShown notShown;
        std::int32_t errorNumber = 0;
        std::string path;
        std::thread::id thread;
    };

    static std::shared_ptr<RecordingManagerDelegate> make()
    {
        return std::make_shared<RecordingManagerDelegate>();
    }

    // What `showsSizesAndDates()` answers (set before the search starts).
    bool showsSizes = true;
    // Read without the mutex, as the two callbacks below are, so changing any of them while a
    // search is reporting would be a data race.
    bool showsSizesAndDates() const override { return showsSizes; }

    // Called (outside the lock) after each found-items report is recorded.
    std::function<void()> onFoundItems;
    // Called (outside the lock) after the finished report is recorded.
    std::function<void()> onFinished;

    void searchManagerIsBeginingSearches(const trawler::QueryContainerPtr& query) override
    {
        Report report;
        report.kind = Kind::begins;
        report.query = query;
        record(std::move(report));
    }
    void searchManagerFoundItems(std::vector<trawler::SearchResult> items,
        std::int64_t totalNumberOfResultsReturnedSoFar,
        const trawler::QueryContainerPtr& forQuery) override
    {
        Report report;
        report.kind = Kind::foundItems;
        report.items = std::move(items);
        // The manager's own running total, stored as given and not summed from `items`, so a test
        // can compare the two.
        report.total = totalNumberOfResultsReturnedSoFar;
        report.query = forQuery;
        record(std::move(report));
        // The mutex is free again by now, so the callback may call `reports()` or `count()`; it
        // runs on the reporting thread and holds up that thread until it returns.
        if (onFoundItems)
            onFoundItems();
    }
    void searchManagerItemsNotShown(
        const trawler::ItemsNotShown& counts, const trawler::QueryContainerPtr& forQuery) override
    {
        Report report;
        report.kind = Kind::itemsNotShown;
        report.notShown = counts;
        report.query = forQuery;
        record(std::move(report));
    }
    void searchManagerHasFinishedAllSearches(const trawler::QueryContainerPtr& query) override
    {
        Report report;
        report.kind = Kind::finished;
        report.query = query;
        record(std::move(report));
        // Waiters are woken while the report is recorded, so `waitForFinished` can return before
        // this callback has run.
        if (onFinished)
            onFinished();
    }
    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) override
    {
        Report report;
        report.kind = Kind::error;
        report.errorNumber = errorNumber;
        report.path = onPath;
        record(std::move(report));
    }
    void searchInvalidQuery() override
    {
        Report report;
        report.kind = Kind::invalidQuery;
        record(std::move(report));
    }

    std::vector<Report> reports() const
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    std::vector<Report> reportsOfKind(Kind kind) const
    {
        std::vector<Report> found;
        // `reports()` returns a copy, which lives as long as the loop; moving reports out of it
        // leaves the log whole for later calls.
        for (Report& report : reports())
            if (report.kind == kind)
                found.push_back(std::move(report));
        return found;
    }
    std::size_t count(Kind kind) const { return reportsOfKind(kind).size(); }

    // Every delivered path, in order of delivery.
    std::vector<std::string> deliveredPaths() const
    {
        // Duplicates stay: batches {a, b} and {b} give three paths here but two in
        // `deliveredPathSet`, so comparing the sizes shows a path delivered twice.
        std::vector<std::string> paths;
        for (const Report& report : reportsOfKind(Kind::foundItems))
            for (const auto& item : report.items)
                paths.push_back(item.path);
        return paths;
    }
    std::set<std::string> deliveredPathSet() const
    {
        // Held in a variable because both iterators must come from the same vector; two calls
        // would give iterators into two different copies.
        const auto paths = deliveredPaths();
        return { paths.begin(), paths.end() };
    }

    // Blocks until `predicate` holds for the reports, or `timeout` passed.
    bool waitFor(const std::function<bool(const std::vector<Report>&)>& predicate,
        std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        std::unique_lock lock(mutex_);
        // The predicate is tested before the first sleep, so a report that came earlier counts,
        // and once more at the timeout, which gives the result. It runs with the mutex held: it
        // must use its argument, since calling `reports()` or `count()` from it would lock the
        // same mutex twice.
        return changed_.wait_for(lock, timeout, [&] { return predicate(reports_); });
    }
    bool waitForFinished(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        return waitFor(
            [](const std::vector<Report>& reports) {
                // Looks at the whole log, so after one finished search it returns true at once; to
                // wait for a second one, use `waitFor` with a predicate that counts the finished
                // reports.
                for (const Report& report : reports)
                    if (report.kind == Kind::finished)
                        return true;
                return false;
            },
            timeout);
    }

private:
    void record(Report&& report)
    {
        // Taken here because this still runs on the thread that made the report.
        report.thread = std::this_thread::get_id();
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(report));
        changed_.notify_all();
    }

    // Mutable so that the const readers and waits can lock it; it guards `reports_` alone.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Report> reports_;
};

} // namespace testsupport
