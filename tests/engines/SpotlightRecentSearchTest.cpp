/*
 * Runs SpotlightRecentSearch on a fake clock, main queue and metadata backend, so that time and
 * delivery are in the tests' hands. Most tests take one path: searchFor starts the query, gather
 * or update feeds items to the backend, deliver lets the batch through, and the recording delegate
 * shows what was reported. Items fed in are seen by the delegate only after deliver, so results
 * are read after it.
 */
#include "Dragnet/engines/SpotlightRecentSearch.h"
#include "Dragnet/language/QueryContainer.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeMetadataBackend.h"
#include "Platform/Services.h"
#include "Platform/metadata/Predicate.h"
#include "RecordingSearchDelegate.h"

#include <gtest/gtest.h>

using testsupport::FakeMetadataBackend;
using testsupport::RecordingSearchDelegate;
using trawler::QueryContainer;
using trawler::SpotlightRecentSearch;

namespace {

class SpotlightRecentSearchTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration: services() reads the three fakes,
    // so they come before scoped, and source is built once the fake services are in place.
    SpotlightRecentSearchTest()
        : clock(std::make_shared<testsupport::FakeClock>(1.7e9))
        , mainQueue(std::make_shared<testsupport::FakeMainQueue>(clock))
        , backend(std::make_shared<FakeMetadataBackend>())
        , scoped(services())
        , source(std::make_shared<SpotlightRecentSearch>())
        , delegate(RecordingSearchDelegate::make())
    {
    }
    platform::Services services()
    {
        platform::Services made;
        made.clock = clock;
        made.mainQueue = mainQueue;
        made.metadataBackend = backend;
        return made;
    }
    void searchFor(QStringList words)
    {
        QueryContainer query;
        query.searchWordStrings = std::move(words);
        // A copy is kept because stopping clears source->spotlight, while deliver still needs the
        // query's mergeQueue afterwards.
        spotlight = source->spotlight;
        source->search(std::make_shared<const QueryContainer>(query), delegate);
    }
    void deliver()
    {
        // The main queue is drained first, so that work it hands to mergeQueue is covered by the
        // wait below.
        mainQueue->runUntilIdle();
        if (spotlight)
            spotlight->mergeQueue.waitUntilAllOperationsAreFinished();
    }

    std::shared_ptr<testsupport::FakeClock> clock;
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue;
    std::shared_ptr<FakeMetadataBackend> backend;
    platform::ScopedServices scoped;
    std::shared_ptr<SpotlightRecentSearch> source;
    std::shared_ptr<trawler::SpotlightQuery> spotlight;
    std::shared_ptr<RecordingSearchDelegate> delegate;
};

TEST_F(SpotlightRecentSearchTest, AsksForTheLastDayWithoutTheWords)
{
    searchFor({ "report" });
    ASSERT_EQ(backend->startCount(), 1u);
    // With the clock at 1700000000, less 978307200 seconds up to 2001 and 86400 for the day, the
    // bound is 721606400.0. The word "report" is absent because words are matched against the
    // paths of results.
    const std::string expected = "kMDItemFSCreationDate >= "
        + std::to_string(std::int64_t(1.7e9 - platform::secondsFrom1970To2001 - 86400)) + ".0";
    EXPECT_EQ(backend->started(0).predicate.text(), expected);
    EXPECT_EQ(source->debugDescription(), "SpotlightRecentSearch");

    // The predicate itself picks a file made an hour ago and not one made two days ago.
    const auto& predicate = backend->started(0).predicate;
    EXPECT_TRUE(predicate.evaluate(FakeMetadataBackend::item("/r", 1, 1.7e9 - 3600, 0)));
    EXPECT_FALSE(predicate.evaluate(FakeMetadataBackend::item("/r", 1, 1.7e9 - 2 * 86400, 0)));
}

TEST_F(SpotlightRecentSearchTest, PassesPathsThatHoldEveryWord)
{
    searchFor({ "report", "2024" });
    backend->gather({
        FakeMetadataBackend::item("/home/ann/Report 2024.txt"), // capitals in the path
        FakeMetadataBackend::item("/home/ann/2024/report-draft"), // folder holds a word
        FakeMetadataBackend::item("/home/ann/report.txt"), // lacks 2024
    });
    deliver();
    // One gather makes one report, holding just the two matches in the order they were fed.
    ASSERT_EQ(delegate->batchCount(), 1u);
    const auto results = delegate->allResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].path, "/home/ann/Report 2024.txt");
    EXPECT_EQ(results[1].path, "/home/ann/2024/report-draft");
    EXPECT_EQ(delegate->reports()[0].source, source);
}

TEST_F(SpotlightRecentSearchTest, BatchWithoutMatchesIsNotReported)
{
    searchFor({ "zzz" });
    backend->gather({ FakeMetadataBackend::item("/home/a") });
    deliver();
    EXPECT_TRUE(delegate->reports().empty());

    backend->update({ FakeMetadataBackend::item("/home/a"), FakeMetadataBackend::item("/zzz") });
    deliver();
    // The first gather added no batch, so this is the only one, and /home/a is filtered out of it
    // again.
    ASSERT_EQ(delegate->batchCount(), 1u);
    EXPECT_EQ(delegate->allResults().size(), 1u);
}

TEST_F(SpotlightRecentSearchTest, NoWordsPassEverything)
{
    // With an empty list there is no word a path could lack.
    searchFor({});
    backend->gather({ FakeMetadataBackend::item("/a"), FakeMetadataBackend::item("/b") });
    deliver();
    EXPECT_EQ(delegate->allResults().size(), 2u);
}

TEST_F(SpotlightRecentSearchTest, AccentsComposedOrNotMatch)
{
    // The accented letter may be one code point or an e followed by U+0301 (bytes CC 81). Both
    // spellings match in either direction and whatever the case, but a plain e does not stand for
    // the accented one.
    EXPECT_TRUE(SpotlightRecentSearch::pathHoldsEveryWord("/x/Cafe\xCC\x81.txt", { "café" }));
    EXPECT_TRUE(SpotlightRecentSearch::pathHoldsEveryWord("/x/CAFÉ.txt", { "cafe\xCC\x81" }));
    EXPECT_FALSE(SpotlightRecentSearch::pathHoldsEveryWord("/x/cafe.txt", { "café" }));
}

TEST_F(SpotlightRecentSearchTest, StopBeforeTheFirstBatchEndsEverything)
{
    searchFor({});
    source->searchShouldStop();
    EXPECT_FALSE(source->spotlight);
    source->searchShouldStop(); // again: nothing
    backend->gather({ FakeMetadataBackend::item("/a") });
    deliver();
    EXPECT_TRUE(delegate->reports().empty());
    source->search(std::make_shared<const QueryContainer>(), delegate); // afterwards: nothing
    // Still the one start from searchFor: a stopped source does not query the backend again.
    EXPECT_EQ(backend->startCount(), 1u);
}

} // namespace
