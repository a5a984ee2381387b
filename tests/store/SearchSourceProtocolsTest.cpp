/*
 * Shows the contract between a search source and its delegate with a small source that makes up
 * its results. search() queues the work and returns; batches then reach the delegate from the
 * source's own queue, followed by one finished report. The delegate records these calls, and the
 * tests wait for the finished reports before they read the record. The last test calls the
 * delegate directly, in a forbidden order, to prove that it notices.
 */
#include "Dragnet/store/SearchDataSource.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Dragnet/store/SearchManagerDelegate.h"

#include "Platform/dispatch/SerialQueue.h"
#include "RecordingSearchDelegate.h"

#include <gtest/gtest.h>
#include <thread>

using testsupport::RecordingSearchDelegate;
using trawler::QueryContainerPtr;
using trawler::SearchDataSource;
using trawler::SearchDataSourceDelegate;
using trawler::SearchResult;

namespace {

// The query's type lives above this library; the tests only pass a query around by identity.
QueryContainerPtr opaqueQuery()
{
    // The pointer shares ownership of the int but carries its address as a query. That address is
    // unique while the int lives, which is enough for comparing, but it must not be dereferenced.
    auto owner = std::make_shared<int>(0);
    return QueryContainerPtr(owner, reinterpret_cast<const trawler::QueryContainer*>(owner.get()));
}

// A source as the engines are written: works on a queue of its own, reports batches, polls the
// stop flag between batches, and reports finished once at the end.
class ListSource final : public SearchDataSource {
public:
    // batchSize must be at least 1 for batches to be sent along the way; with 0 the size test does
    // not match and everything goes out in the final take.
    ListSource(std::string name, int items, int batchSize)
        : name_(std::move(name))
        , items_(items)
        , batchSize_(batchSize)
        , queue_("test." + name_)
    {
    }
    std::string debugDescription() const override { return name_; }
    bool searchNeverEnds() const override { return false; }
    void search(QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler) override
    {
        // Keeps the source alive until the queued block is done, and names it in the reports. It
        // requires that a shared_ptr owns the source.
        auto self = shared_from_this();
        queue_.async([this, self, query, handler] {
            std::vector<SearchResult> batch;
            for (int i = 0; i < items_; ++i) {
                SearchResult result;
                result.path = "/" + name_ + "/" + std::to_string(i);
                batch.push_back(result);
                // The stop flag is polled only when a batch is full. On a stop that batch is not
                // lost: the break leads to the final take, which delivers it.
                if (static_cast<int>(batch.size()) == batchSize_) {
                    if (handler->shouldStop())
                        break;
                    handler->searchResults(std::move(batch), self);
                    // A moved-from vector has unspecified contents, so it is emptied before reuse.
                    batch.clear();
                }
            }
            handler->searchResults(std::move(batch), self); // the final take, maybe empty
            handler->searchDataSourceFinishedSearch(self, query);
        });
    }
    void searchShouldStop() override { }
    // Runs a block on the queue and waits for it, which also means waiting for a search queued
    // earlier. The captured reference to id stays valid because sync returns after the block.
    std::thread::id threadId()
    {
        std::thread::id id;
        queue_.sync([&] { id = std::this_thread::get_id(); });
        return id;
    }

private:
    std::string name_;
    int items_;
    int batchSize_;
    platform::SerialQueue queue_;
};

} // namespace

TEST(SearchSourceProtocols, ConcurrentSourcesReportEverythingThenFinishOnceEach)
{
    auto delegate = RecordingSearchDelegate::make();
    const QueryContainerPtr query = opaqueQuery();
    std::vector<std::shared_ptr<ListSource>> sources;
    // 1000 is no multiple of 7: 142 full batches carry 994 results and the final take the other 6.
    for (int s = 0; s < 4; ++s)
        sources.push_back(std::make_shared<ListSource>("source" + std::to_string(s), 1000, 7));

    for (auto& source : sources)
        source->search(query, delegate);
    ASSERT_TRUE(delegate->waitForFinished(sources.size()));

    EXPECT_EQ(delegate->allResults().size(), 4000u);
    EXPECT_EQ(delegate->batchesAfterFinished(), 0);
    for (auto& source : sources) {
        EXPECT_EQ(delegate->finishedCount(source.get()), 1) << source->debugDescription();
        const std::thread::id sourceThread = source->threadId();
        for (const auto& report : delegate->reports()) {
            if (report.source == source) {
                EXPECT_EQ(report.thread, sourceThread) << "reports come from the source's queue";
            }
        }
    }
    for (const auto& finished : delegate->reportsOfKind(RecordingSearchDelegate::Kind::finished))
        EXPECT_EQ(finished.query, query) << "finished names the query the source was given";
}

TEST(SearchSourceProtocols, StoppedSourceEndsEarlyAndStillFinishesOnce)
{
    auto delegate = RecordingSearchDelegate::make();
    // Set before the search starts, so the first poll, at the tenth item, already stops it: 10
    // results arrive instead of 1000.
    delegate->setShouldStop(true);
    auto source = std::make_shared<ListSource>("stopped", 1000, 10);
    source->search(opaqueQuery(), delegate);
    ASSERT_TRUE(delegate->waitForFinished());

    EXPECT_GE(delegate->shouldStopPolls(), 1);
    EXPECT_LT(delegate->allResults().size(), 1000u);
    EXPECT_EQ(delegate->finishedCount(source.get()), 1);
}

TEST(SearchSourceProtocols, RecorderCatchesSourcesThatBreakTheContract)
{
    auto delegate = RecordingSearchDelegate::make();
    auto source = std::make_shared<ListSource>("careless", 0, 1);
    const QueryContainerPtr query = opaqueQuery();
    // The source is not searched here and serves only as an identity. The batch sent after this
    // first finish is the one counted as late.
    delegate->searchDataSourceFinishedSearch(source, query);
    delegate->searchResults({ SearchResult {} }, source);
    delegate->searchDataSourceFinishedSearch(source, query);
    delegate->searchErrorOccured(13, "/locked");
    delegate->searchInvalidQuery();

    EXPECT_EQ(delegate->finishedCount(source.get()), 2);
    EXPECT_EQ(delegate->batchesAfterFinished(), 1);
    const auto errors = delegate->reportsOfKind(RecordingSearchDelegate::Kind::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errorNumber, 13);
    EXPECT_EQ(errors[0].path, "/locked");
    EXPECT_EQ(delegate->reportsOfKind(RecordingSearchDelegate::Kind::invalidQuery).size(), 1u);
}
