#pragma once

#include "Dragnet/store/SearchDataSource.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// A source of results that a test drives by hand: it keeps the handler and the query of its
// latest search, and reports what and when the test says, from the test's thread (or any thread
// the test reports from).
class FakeSearchDataSource final : public trawler::SearchDataSource {
public:
    explicit FakeSearchDataSource(std::string name = "Fake", bool neverEnds = false)
        : name_(std::move(name))
        , neverEnds_(neverEnds)
    {
    }

    static std::shared_ptr<FakeSearchDataSource> make(
        std::string name = "Fake", bool neverEnds = false)
    {
        return std::make_shared<FakeSearchDataSource>(std::move(name), neverEnds);
    }

    std::string debugDescription() const override { return name_; }
    bool searchNeverEnds() const override { return neverEnds_; }
    void search(trawler::QueryContainerPtr query,
        std::shared_ptr<trawler::SearchDataSourceDelegate> handler) override
    {
        std::lock_guard lock(mutex_);
        query_ = std::move(query);
        handler_ = std::move(handler);
        ++searchCount_;
    }
    void searchShouldStop() override { ++stopCount_; }
    bool willReportFinished(const trawler::QueryContainer& query) const override
    {
        return reportsFinishedFor && reportsFinishedFor(query);
    }
    // For a command's source: the queries for which it says it will report finished.
    std::function<bool(const trawler::QueryContainer&)> reportsFinishedFor;

    int searchCount() const
    {
        std::lock_guard lock(mutex_);
        return searchCount_;
    }
    int stopCount() const { return stopCount_; }
    trawler::QueryContainerPtr query() const
    {
        std::lock_guard lock(mutex_);
        return query_;
    }
    std::shared_ptr<trawler::SearchDataSourceDelegate> handler() const
    {
        std::lock_guard lock(mutex_);
        return handler_;
    }

    // Reports through the handler of the latest search, as the source itself.
    void report(std::vector<trawler::SearchResult> results)
    {
        handler()->searchResults(std::move(results), shared_from_this());
    }
    void finish() { handler()->searchDataSourceFinishedSearch(shared_from_this(), query()); }
    void fail(std::int32_t errorNumber, const std::string& path)
    {
        handler()->searchErrorOccured(errorNumber, path);
    }
    // Lets go of the handler, as a source does after its last report.
    void release()
    {
        std::lock_guard lock(mutex_);
        handler_.reset();
    }

    // A result for a path (a file unless it ends in "/", which is dropped).
    static trawler::SearchResult result(std::string path, std::uint64_t size = 0)
    {
        trawler::SearchResult made;
        made.isDirectory = false;
        if (path.size() > 1 && path.back() == '/') {
            path.pop_back();
            made.isDirectory = true;
        }
        made.diskKey = std::string();
        made.path = std::move(path);
        made.size = size;
        return made;
    }

private:
    std::string name_;
    bool neverEnds_;
    mutable std::mutex mutex_;
    trawler::QueryContainerPtr query_;
    std::shared_ptr<trawler::SearchDataSourceDelegate> handler_;
    int searchCount_ = 0;
    std::atomic<int> stopCount_ { 0 };
};

} // namespace testsupport
