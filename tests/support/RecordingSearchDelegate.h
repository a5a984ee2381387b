#pragma once

#include "Dragnet/store/SearchDataSourceDelegate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A search manager stand-in that records every report a source makes, with the reporting thread,
// and notices the reports a source must not make: a second "finished" for one source, or a batch
// after it. Safe to call from several sources' threads at once. Tests wait for the end with
// `waitForFinished`, which blocks on a condition variable, never on a timer.
class RecordingSearchDelegate final : public trawler::SearchDataSourceDelegate {
public:
    enum class Kind { results, finished, error, invalidQuery };

    struct Report {
        Kind kind = Kind::results;
        std::vector<trawler::SearchResult> results; // results
        std::shared_ptr<trawler::SearchDataSource> source; // results, finished
        trawler::QueryContainerPtr query; // finished
        std::int32_t errorNumber = 0; // error
        std::string path; // error
        std::thread::id thread;
    };

    static std::shared_ptr<RecordingSearchDelegate> make()
    {
        return std::make_shared<RecordingSearchDelegate>();
    }

    // What `shouldStop()` answers from now on.
    void setShouldStop(bool stop) { stop_ = stop; }
    // What `resultsNeedSizesAndDates()` answers (set before the search starts).
    bool needsSizesAndDates = true;
    bool resultsNeedSizesAndDates() const override { return needsSizesAndDates; }

    bool shouldStop() const override
    {
        ++shouldStopPolls_;
        return stop_;
    }

    void searchResults(std::vector<trawler::SearchResult> results,
        const std::shared_ptr<trawler::SearchDataSource>& fromDataSource) override
    {
        Report report;
        report.kind = Kind::results;
        report.results = std::move(results);
        report.source = fromDataSource;
        std::lock_guard lock(mutex_);
        if (finishedBySource_[fromDataSource.get()] > 0)
            ++batchesAfterFinished_;
        record(std::move(report));
    }

    void searchDataSourceFinishedSearch(
        const std::shared_ptr<trawler::SearchDataSource>& forDataSource,
        const trawler::QueryContainerPtr& forQuery) override
    {
        Report report;
        report.kind = Kind::finished;
        report.source = forDataSource;
        report.query = forQuery;
        std::lock_guard lock(mutex_);
        ++finishedBySource_[forDataSource.get()];
        record(std::move(report));
    }

    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) override
    {
        Report report;
        report.kind = Kind::error;
        report.errorNumber = errorNumber;
        report.path = onPath;
        std::lock_guard lock(mutex_);
        record(std::move(report));
    }

    void searchInvalidQuery() override
    {
        Report report;
        report.kind = Kind::invalidQuery;
        std::lock_guard lock(mutex_);
        record(std::move(report));
    }

    // Blocks until `count` finished reports have arrived in all, or `timeout` passed.
    bool waitForFinished(
        std::size_t count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return finishedCountLocked() >= count; });
    }

    std::vector<Report> reports() const
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    std::vector<Report> reportsOfKind(Kind kind) const
    {
        std::lock_guard lock(mutex_);
        std::vector<Report> found;
        for (const Report& report : reports_)
            if (report.kind == kind)
                found.push_back(report);
        return found;
    }

    // Every result of every batch, in the order received.
    std::vector<trawler::SearchResult> allResults() const
    {
        std::lock_guard lock(mutex_);
        std::vector<trawler::SearchResult> all;
        for (const Report& report : reports_)
            all.insert(all.end(), report.results.begin(), report.results.end());
        return all;
    }

    std::size_t batchCount() const { return reportsOfKind(Kind::results).size(); }

    std::size_t finishedCount() const
    {
        std::lock_guard lock(mutex_);
        return finishedCountLocked();
    }

    // Finished reports of one source; a correct source gives at most one per search.
    int finishedCount(const trawler::SearchDataSource* source) const
    {
        std::lock_guard lock(mutex_);
        const auto found = finishedBySource_.find(source);
        return found == finishedBySource_.end() ? 0 : found->second;
    }

    // Batches a source sent after it had already reported finished; a correct source sends none.
    int batchesAfterFinished() const
    {
        std::lock_guard lock(mutex_);
        return batchesAfterFinished_;
    }

    int shouldStopPolls() const { return shouldStopPolls_; }

private:
    void record(Report&& report)
    {
        report.thread = std::this_thread::get_id();
        reports_.push_back(std::move(report));
        changed_.notify_all();
    }

    std::size_t finishedCountLocked() const
    {
        std::size_t count = 0;
        for (const auto& entry : finishedBySource_)
            count += static_cast<std::size_t>(entry.second);
        return count;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Report> reports_;
    std::map<const trawler::SearchDataSource*, int> finishedBySource_;
    int batchesAfterFinished_ = 0;
    std::atomic<bool> stop_ { false };
    mutable std::atomic<int> shouldStopPolls_ { 0 };
};

} // namespace testsupport
