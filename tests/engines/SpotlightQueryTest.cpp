/*
 * Checks one metadata query from perform to its stop: parsing the predicate, starting the backend,
 * turning found items into search results, and handing them to a handler in batches. Backend
 * reports pass through the fake main queue, which queues conversion runs on the query's merge
 * queue, so deliver drains the two in that order. Time moves only when a test advances the main
 * queue, which is how the 900 second stop is reached. The recorded batches are shared with the
 * merge queue and guarded by a mutex.
 */
#include "Dragnet/engines/SpotlightQuery.h"
#include "Dragnet/core/FSUtilities.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeMetadataBackend.h"
#include "FakeVolumeLayout.h"
#include "Platform/Services.h"
#include "Platform/dispatch/Semaphore.h"
#include "RecordingSearchDelegate.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using platform::MetadataItem;
using testsupport::FakeMetadataBackend;
using trawler::SearchResult;
using trawler::SpotlightQuery;

namespace {

// Owns one query and the record of what its handler received. The fakes are declared before scoped
// because services() reads them, and scoped before spotlight so that the query is made with the
// fakes in place.
class SpotlightQueryTest : public ::testing::Test {
protected:
    SpotlightQueryTest()
        : clock(std::make_shared<testsupport::FakeClock>())
        , mainQueue(std::make_shared<testsupport::FakeMainQueue>(clock))
        , backend(std::make_shared<FakeMetadataBackend>())
        , scoped(services())
        , spotlight(SpotlightQuery::make())
    {
    }
    platform::Services services()
    {
        platform::Services made;
        made.clock = clock;
        made.mainQueue = mainQueue;
        made.metadataBackend = backend;
        // Gives the disk key test a known set of volumes instead of those of the machine the tests
        // run on.
        made.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>();
        return made;
    }

    // The handler the owners pass: it records every batch.
    SpotlightQuery::Handler recorder()
    {
        return [this](std::vector<SearchResult> batch) {
            // Batches arrive from the merge queue while the test thread may be reading, so both
            // sides take this lock.
            std::lock_guard lock(mutex);
            batches.push_back(std::move(batch));
        };
    }
    // Lets reports reach the record and its merge queue finish the runs they queue.
    void deliver()
    {
        // Running the reports is what fills the merge queue, so waiting on it first could return
        // too early. This needs a live spotlight and cannot be used once a test has released it.
        mainQueue->runUntilIdle();
        spotlight->mergeQueue.waitUntilAllOperationsAreFinished();
    }
    std::vector<std::vector<SearchResult>> received()
    {
        // Returns a copy made under the lock. It takes the mutex itself, so a caller that already
        // holds that mutex must not call it.
        std::lock_guard lock(mutex);
        return batches;
    }

    std::shared_ptr<testsupport::FakeClock> clock;
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue;
    std::shared_ptr<FakeMetadataBackend> backend;
    platform::ScopedServices scoped;
    std::shared_ptr<SpotlightQuery> spotlight;
    std::mutex mutex;
    std::vector<std::vector<SearchResult>> batches;
};

TEST_F(SpotlightQueryTest, StartsTheMetadataQueryOverTheWholeComputer)
{
    spotlight->perform(R"(kMDItemFSName like[cd] "*a*")", nullptr, recorder());
    EXPECT_EQ(spotlight->query, R"(kMDItemFSName like[cd] "*a*")");
    ASSERT_EQ(backend->startCount(), 1u);
    EXPECT_EQ(backend->started(0).scopes,
        std::vector<std::string> { platform::MetadataQuery::localComputerScope });
    EXPECT_TRUE(spotlight->metadataSearch->isStarted());
}

TEST_F(SpotlightQueryTest, EmptyGatheringDeliversOneEmptyBatch)
{
    // Finding nothing is still reported, as one batch with no results, so an owner can tell an
    // empty answer from one still to come.
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder());
    backend->gather({});
    deliver();
    ASSERT_EQ(received().size(), 1u);
    EXPECT_TRUE(received()[0].empty());
}

TEST_F(SpotlightQueryTest, ConvertsItemsAndSkipsIncompleteOnes)
{
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder());
    // The numbers passed to item are size, creation date and change date. An empty value list
    // leaves the attribute without a value, which makes the item incomplete.
    MetadataItem noChangeDate = FakeMetadataBackend::item("/Users/a/skipped.txt", 5, 1, 1);
    noChangeDate.setValues(platform::kMDItemFSContentChangeDate, {});
    MetadataItem noPath = FakeMetadataBackend::item("/x", 5, 1, 1);
    noPath.setValues(platform::kMDItemPath, {});
    // Having a value is not enough: a size below zero and a date given as text also cause the item
    // to be skipped.
    MetadataItem negative = FakeMetadataBackend::item("/Users/a/negative", -5, 1, 1);
    MetadataItem textDate = FakeMetadataBackend::item("/Users/a/textdate", 5, 1, 1);
    textDate.setValue(platform::kMDItemFSCreationDate, std::string("yesterday"));
    backend->gather({
        FakeMetadataBackend::item("/Users/a/Folder", 96, 1.9, -1.5, true),
        noChangeDate,
        noPath,
        negative,
        textDate,
        FakeMetadataBackend::item("/Volumes/Backup/b.txt", 12, 100.0, 200.7),
    });
    deliver();
    ASSERT_EQ(received().size(), 1u);
    // received() returns a temporary, so the batch is copied here to keep the references to its
    // elements valid below.
    const auto batch = received()[0];
    // Four of the six items are dropped without disturbing the rest: the folder and the file on
    // the volume arrive in their original order.
    ASSERT_EQ(batch.size(), 2u);

    const SearchResult& folder = batch[0];
    EXPECT_EQ(folder.path, "/Users/a/Folder");
    EXPECT_EQ(folder.isDirectory, true);
    EXPECT_EQ(folder.size, 96u);
    EXPECT_EQ(folder.creationDate, 1); // 1.9 s toward zero
    EXPECT_EQ(folder.modDate, -1); // -1.5 s toward zero
    EXPECT_EQ(folder.lastAccessDate, 0);
    EXPECT_FALSE(folder.maybeStale);
    // The key belongs to the volume that holds the path: "/" for the folder under /Users, and
    // "/Volumes/Backup" for the other file, not the root.
    ASSERT_TRUE(folder.diskKey);
    EXPECT_EQ(*folder.diskKey, trawler::FSUtilities::keyForDisk("/"));

    const SearchResult& onVolume = batch[1];
    EXPECT_EQ(onVolume.isDirectory, false);
    EXPECT_EQ(onVolume.modDate, 200);
    ASSERT_TRUE(onVolume.diskKey);
    EXPECT_EQ(*onVolume.diskKey, trawler::FSUtilities::keyForDisk("/Volumes/Backup"));
}

TEST_F(SpotlightQueryTest, EveryUpdateDeliversAllMatchesAgain)
{
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder());
    backend->gather({ FakeMetadataBackend::item("/a", 2, 1, 1) });
    deliver();
    // Both updates are made before anything is drained, so two runs end up queued. The middle
    // batch is not checked below, because its run may already see the third item.
    backend->update(
        { FakeMetadataBackend::item("/a", 2, 1, 1), FakeMetadataBackend::item("/b", 2, 1, 1) });
    backend->update({ FakeMetadataBackend::item("/a", 2, 1, 1),
        FakeMetadataBackend::item("/b", 2, 1, 1), FakeMetadataBackend::item("/c", 2, 1, 1) });
    deliver();
    // Two reports, two runs; each reads the results as they are when it starts.
    ASSERT_EQ(received().size(), 3u);
    EXPECT_EQ(received()[0].size(), 1u);
    EXPECT_EQ(received()[2].size(), 3u);
}

TEST_F(SpotlightQueryTest, BatchesFoundWhileGatheringArriveBeforeTheGatheringEnds)
{
    bool gathered = false;
    // The last argument is called when the gathering ends, separately from the batches, so the
    // flag must stay false while batches are still coming in.
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder(), [&] { gathered = true; });
    backend->progress({ FakeMetadataBackend::item("/a", 2, 1, 1) });
    deliver();
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].at(0).path, "/a");
    EXPECT_FALSE(gathered);
    EXPECT_TRUE(spotlight->metadataSearch->isGathering());
    // The metadata query adds up all matches while the handler gets only the new ones: after the
    // second batch the count is 3, but that batch holds 2.
    EXPECT_EQ(spotlight->metadataSearch->resultCount(), 1u) << "the matches so far";

    backend->progress(
        { FakeMetadataBackend::item("/b", 2, 1, 1), FakeMetadataBackend::item("/c", 2, 1, 1) });
    deliver();
    ASSERT_EQ(received().size(), 2u);
    EXPECT_EQ(received()[1].size(), 2u) << "only the new batch";
    EXPECT_EQ(spotlight->metadataSearch->resultCount(), 3u);
    EXPECT_FALSE(gathered);

    // The end of the gathering delivers everything once more, then says so.
    backend->gather({ FakeMetadataBackend::item("/a", 2, 1, 1),
        FakeMetadataBackend::item("/b", 2, 1, 1), FakeMetadataBackend::item("/c", 2, 1, 1) });
    deliver();
    ASSERT_EQ(received().size(), 3u);
    EXPECT_EQ(received()[2].size(), 3u);
    EXPECT_TRUE(gathered);

    // A batch of a gathering that has ended, or of an earlier start, is not passed on.
    backend->progress({ FakeMetadataBackend::item("/late", 2, 1, 1) });
    deliver();
    // The late item neither reaches the handler nor raises the result count, so the batch is
    // dropped whole.
    EXPECT_EQ(received().size(), 3u);
    EXPECT_EQ(spotlight->metadataSearch->resultCount(), 3u);
}

TEST_F(SpotlightQueryTest, AGatheringWhoseMatchesAllCameInBatchesIsNotDeliveredAgain)
{
    bool gathered = false;
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder(), [&] { gathered = true; });
    backend->progress({ FakeMetadataBackend::item("/a", 2, 1, 1) });
    // Two batches queued before one drain stay two deliveries, since each carries its own items.
    backend->progress({ FakeMetadataBackend::item("/b", 2, 1, 1) });
    // Unlike gather, this ends the gathering with a report whose matches have all been passed on
    // in batches. The end is still announced, but the two items are not sent a second time.
    backend->gatherAfterBatches(
        { FakeMetadataBackend::item("/a", 2, 1, 1), FakeMetadataBackend::item("/b", 2, 1, 1) });
    deliver();
    ASSERT_EQ(received().size(), 2u) << "the two batches, nothing at the end";
    EXPECT_TRUE(gathered);
    EXPECT_EQ(spotlight->metadataSearch->resultCount(), 2u);

    // Later reports deliver every match again, as before.
    backend->update({ FakeMetadataBackend::item("/a", 2, 1, 1),
        FakeMetadataBackend::item("/b", 2, 1, 1), FakeMetadataBackend::item("/c", 2, 1, 1) });
    deliver();
    ASSERT_EQ(received().size(), 3u);
    EXPECT_EQ(received()[2].size(), 3u);

    // A gathering that found nothing still delivers its one empty batch.
    {
        // The handler writes to the same vector, so clearing it needs the lock too. The inner
        // block releases the lock before received() takes it again.
        std::lock_guard lock(mutex);
        batches.clear();
    }
    gathered = false;
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder(), [&] { gathered = true; });
    // No batch came before this end, so skipping the delivery would leave the handler with no
    // answer at all.
    backend->gatherAfterBatches({});
    deliver();
    ASSERT_EQ(received().size(), 1u);
    EXPECT_TRUE(received()[0].empty());
    EXPECT_TRUE(gathered);
}

TEST_F(SpotlightQueryTest, UnparseablePredicateIsReportedOnceAndNothingRuns)
{
    auto delegate = testsupport::RecordingSearchDelegate::make();
    // The closing quote is missing, so the text does not parse.
    spotlight->perform(R"(kMDItemFSName like[cd] "*a*)", delegate, recorder());
    const auto invalid
        = delegate->reportsOfKind(testsupport::RecordingSearchDelegate::Kind::invalidQuery);
    ASSERT_EQ(invalid.size(), 1u);
    // The report is made on the calling thread, within perform itself, without a detour through
    // the main queue.
    EXPECT_EQ(invalid[0].thread, std::this_thread::get_id());
    EXPECT_EQ(backend->startCount(), 0u);
    EXPECT_FALSE(spotlight->metadataSearch->isStarted());
    // Goes past the 900 second mark to show that no delivery turns up later either.
    mainQueue->advance(1000);
    deliver();
    EXPECT_TRUE(received().empty());

    // Without an error delegate the same text is simply silent.
    spotlight->perform(R"(kMDItemFSName like[cd] "*a*)", nullptr, recorder());
    // The count is still the one report from the first call, so a perform without a delegate does
    // not fall back on the delegate of an earlier one.
    EXPECT_EQ(delegate->reports().size(), 1u);
}

TEST_F(SpotlightQueryTest, ClearedHandlerStopsQueuedRunsFromDelivering)
{
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder());
    // Hold the merge queue so that the reports' runs wait behind this operation.
    platform::Semaphore release(0);
    spotlight->mergeQueue.addOperation([&](platform::Operation&) { release.wait(); });
    backend->gather({ FakeMetadataBackend::item("/a", 2, 1, 1) });
    backend->update({ FakeMetadataBackend::item("/a", 2, 1, 1) });
    // Turns both reports into runs waiting behind the held operation. Clearing the handler before
    // this step would not test runs that are already queued.
    mainQueue->runUntilIdle();
    spotlight->handler = nullptr;
    spotlight->metadataSearch->stopQuery();
    // Must come before deliver, which waits for the merge queue and would otherwise never return.
    release.signal();
    deliver();
    EXPECT_TRUE(received().empty());
}

TEST_F(SpotlightQueryTest, HandlerClearedDuringARunEndsItsDeliveries)
{
    // The first delivery clears the handler, as an owner stopping from another thread would.
    int calls = 0;
    // The handler is cleared from inside its own call, so the callable has to stay alive until
    // that call returns.
    spotlight->perform("kMDItemFSSize > 1", nullptr, [&](std::vector<SearchResult>) {
        ++calls;
        spotlight->handler = nullptr;
    });
    std::vector<MetadataItem> many;
    for (int i = 0; i < 50; ++i)
        many.push_back(FakeMetadataBackend::item("/f" + std::to_string(i), 1, 1, 1));
    // The gathering and the update each queue a run, but the first delivery clears the handler.
    // The second run finds none, so the count stays at 1.
    backend->gather(many);
    backend->update(many);
    deliver();
    EXPECT_EQ(calls, 1);
}

TEST_F(SpotlightQueryTest, StopsItselfAfter900Seconds)
{
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder());
    backend->gather({ FakeMetadataBackend::item("/a", 2, 1, 1) });
    deliver();
    // The two steps pin down the limit: still running at 899 seconds, stopped at exactly 900.
    mainQueue->advance(899);
    EXPECT_TRUE(spotlight->metadataSearch->isStarted());
    mainQueue->advance(1);
    EXPECT_FALSE(spotlight->handler);
    EXPECT_TRUE(spotlight->metadataSearch->isStopped());
    EXPECT_TRUE(*backend->started(0).stopped);
    // An update after the stop adds nothing to the one batch already received.
    backend->update({ FakeMetadataBackend::item("/a", 2, 1, 1) });
    deliver();
    EXPECT_EQ(received().size(), 1u);
}

// The 900 s stop ends a gathering that has not finished by then (a walk reports nothing before
// it has gathered): an owner still listening hears that it has gathered, once; one that heard it
// already, after its batches, or stopped listening, hears nothing more. Either way the call, and
// what it holds, is let go of.
TEST_F(SpotlightQueryTest, TheStopEndsAGatheringThatHasNotFinished)
{
    // toldAtTheEnd counts all calls of the end callback over the whole row, not just those made at
    // the stop. A gathering that ended earlier therefore also expects 1.
    struct Row {
        const char* name;
        bool gathers;
        bool ownerStops;
        int toldAtTheEnd;
    };
    const Row rows[] = {
        { "still gathering at the stop", false, false, 1 },
        { "gathered before the stop", true, false, 1 },
        { "stopped by its owner", false, true, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        spotlight = SpotlightQuery::make();
        // The callback takes over the only strong reference, so the weak pointer expires once the
        // query has let go of the callback.
        auto held = std::make_shared<int>(0);
        const std::weak_ptr<int> heldByTheCall = held;
        // Holds one entry per call of the callback: the number of batches received by then. Its
        // size is how often the end was told, its last value how much had arrived before.
        std::vector<std::size_t> batchesWhenTold;
        spotlight->perform("kMDItemFSSize > 1", nullptr, recorder(),
            [this, held = std::move(held), &batchesWhenTold] {
                batchesWhenTold.push_back(received().size());
            });
        if (row.gathers)
            backend->gather({ FakeMetadataBackend::item("/a", 2, 1, 1) });
        if (row.ownerStops)
            spotlight->stop();
        deliver();
        // The mark for the checks after the stop: 1 batch in the row that gathers and 0 in the
        // others. In the first row the end is then told at 0 batches, so the stop does not add an
        // empty batch.
        const std::size_t delivered = received().size();
        EXPECT_EQ(batchesWhenTold.size(), row.gathers ? 1u : 0u);

        mainQueue->advance(900);
        deliver();
        ASSERT_EQ(batchesWhenTold.size(), std::size_t(row.toldAtTheEnd));
        // When the owner has stopped the query there was no call, and back() must not be used on
        // an empty vector.
        if (row.toldAtTheEnd) {
            EXPECT_EQ(batchesWhenTold.back(), delivered) << "told after the batches it covers";
        }
        EXPECT_EQ(received().size(), delivered) << "nothing delivered after the stop";
        EXPECT_TRUE(spotlight->metadataSearch->isStopped());
        EXPECT_TRUE(heldByTheCall.expired());
        // Empties the record so the next row counts from zero. The lock comes after the last
        // received() call because that function takes the same mutex.
        std::lock_guard lock(mutex);
        batches.clear();
    }
}

TEST_F(SpotlightQueryTest, ReleasedRecordIsNotTouchedByItsStop)
{
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder());
    std::weak_ptr<SpotlightQuery> weak = spotlight;
    // The fixture held the only strong reference. The record goes away at once, which shows that
    // neither the pending stop nor the backend registration keeps it alive.
    spotlight.reset();
    EXPECT_TRUE(weak.expired());
    mainQueue->advance(1000); // must not crash or reach the released record
    // The backend run has ended although the test never called stop.
    EXPECT_TRUE(*backend->started(0).stopped);
}

TEST_F(SpotlightQueryTest, NewPerformReplacesRegistrationsAndTheEarlierStop)
{
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder());
    // The first perform sets a stop for 900 seconds. The second, made at 600, must replace it with
    // one at 1500.
    mainQueue->advance(600);
    spotlight->handler = nullptr;
    spotlight->metadataSearch->stopQuery();
    spotlight->perform("kMDItemFSSize > 2", nullptr, recorder());
    ASSERT_EQ(backend->startCount(), 2u);
    mainQueue->advance(400); // the first stop would have been due at 900 s
    // The time is now 1000, past the first stop, and the second query is still running.
    EXPECT_TRUE(spotlight->metadataSearch->isStarted());
    backend->gather({ FakeMetadataBackend::item("/a", 2, 1, 1) });
    deliver();
    EXPECT_EQ(received().size(), 1u); // one registration: each report converted once
    // Reaches 1500, which is 900 seconds after the second perform.
    mainQueue->advance(500);
    EXPECT_TRUE(spotlight->metadataSearch->isStopped());
}

TEST_F(SpotlightQueryTest, PerformWhileRunningRestartsWithTheNewPredicate)
{
    spotlight->perform("kMDItemFSSize > 1", nullptr, recorder());
    // Called with no stop in between, so perform itself has to end the first run before it starts
    // the second.
    spotlight->perform("kMDItemFSSize > 2", nullptr, recorder());
    ASSERT_EQ(backend->startCount(), 2u);
    EXPECT_TRUE(*backend->started(0).stopped);
    EXPECT_EQ(backend->started(1).predicate.text(), "kMDItemFSSize > 2");
}

} // namespace
