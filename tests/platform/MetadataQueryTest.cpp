/*
 * Checks how a metadata query turns a backend's reports into stored results and notifications. The
 * fixture installs a fake clock and main queue as the platform services and hands the query a fake
 * backend, so a test decides when a report is made and when it is delivered. A report made through
 * the backend waits until the main queue runs, and several tests act in that gap. Notifications
 * from the query under test are collected by name in order of arrival.
 */
#include "Platform/metadata/MetadataQuery.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeMetadataBackend.h"
#include "Platform/Services.h"
#include "Platform/foundation/NotificationCenter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using platform::MetadataItem;
using platform::MetadataQuery;
using platform::NotificationCenter;
using testsupport::FakeMetadataBackend;

namespace {

platform::Services services(std::shared_ptr<testsupport::FakeClock> clock,
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue)
{
    platform::Services made;
    made.clock = std::move(clock);
    made.mainQueue = std::move(mainQueue);
    return made;
}

class MetadataQueryTest : public ::testing::Test {
protected:
    // The initialisers rely on the members' declaration order: the main queue is built on the
    // clock, and both must exist before they are installed as services, which happens before the
    // query is made.
    MetadataQueryTest()
        : clock(std::make_shared<testsupport::FakeClock>())
        , mainQueue(std::make_shared<testsupport::FakeMainQueue>(clock))
        , scoped(services(clock, mainQueue))
        , backend(std::make_shared<FakeMetadataBackend>())
        , query(backend)
    {
        for (const QString& name : { MetadataQuery::didFinishGatheringNotification,
                 MetadataQuery::didUpdateNotification }) {
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                name, [this](const platform::Notification& note) {
                    // The center is shared by all queries, so notes are told apart by the address
                    // of their sender; another query's notes must not land in this list.
                    if (note.object == &query)
                        posted.push_back(note.name);
                }));
        }
    }
    // The observers capture this fixture, while the center outlives it. They are removed here,
    // before the members they write to are destroyed.
    ~MetadataQueryTest() override
    {
        for (auto token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }

    static std::vector<MetadataItem> items(std::initializer_list<const char*> paths)
    {
        std::vector<MetadataItem> made;
        for (const char* path : paths)
            made.push_back(FakeMetadataBackend::item(path));
        return made;
    }

    std::shared_ptr<testsupport::FakeClock> clock;
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue;
    platform::ScopedServices scoped;
    std::shared_ptr<FakeMetadataBackend> backend;
    MetadataQuery query;
    std::vector<NotificationCenter::Token> tokens;
    std::vector<QString> posted;
};

TEST_F(MetadataQueryTest, RefusedPredicateCannotStart)
{
    std::string error;
    // The comparison has no right-hand value, so parsing must fail, fill the error and leave the
    // query without a predicate; starting is then refused before the backend hears of it.
    EXPECT_FALSE(query.setPredicateFromFormat("kMDItemFSName like[cd]", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(query.predicate());
    EXPECT_FALSE(query.startQuery());
    EXPECT_EQ(backend->startCount(), 0u);
}

TEST_F(MetadataQueryTest, GathersOnceThenUpdatesOnTheMainQueue)
{
    ASSERT_TRUE(query.setPredicateFromFormat(R"(kMDItemFSName like[cd] "*a*")"));
    ASSERT_TRUE(query.startQuery());
    EXPECT_FALSE(query.startQuery()); // already running
    ASSERT_EQ(backend->startCount(), 1u);
    EXPECT_EQ(
        backend->started(0).scopes, std::vector<std::string> { MetadataQuery::localComputerScope });
    EXPECT_TRUE(query.isGathering());

    backend->gather(items({ "/h/a1", "/h/a2" }));
    EXPECT_TRUE(posted.empty()); // nothing before the main queue's turn
    EXPECT_EQ(query.resultCount(), 0u);
    mainQueue->runUntilIdle();
    ASSERT_EQ(posted, std::vector<QString> { MetadataQuery::didFinishGatheringNotification });
    EXPECT_EQ(query.resultCount(), 2u);
    EXPECT_FALSE(query.isGathering());

    // Whatever the backend calls its later reports, gathering finishes once.
    backend->gather(items({ "/h/a1" }));
    backend->update(items({ "/h/a1", "/h/a2", "/h/a3" }));
    mainQueue->runUntilIdle();
    // One finish plus one update for each of the two later reports makes three. A report replaces
    // the one before it, so the result count ends at 3 and is not a sum.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[1], MetadataQuery::didUpdateNotification);
    EXPECT_EQ(posted[2], MetadataQuery::didUpdateNotification);
    EXPECT_EQ(query.resultCount(), 3u);
}

TEST_F(MetadataQueryTest, EmptyGatheringStillFinishes)
{
    query.setPredicateFromFormat("kMDItemFSSize > 1");
    query.setSearchScopes({ "/somewhere" });
    query.startQuery();
    EXPECT_EQ(backend->started(0).scopes, std::vector<std::string> { "/somewhere" });
    // An empty report must still end the gathering; otherwise a search without matches would seem
    // to run for ever.
    backend->gather({});
    mainQueue->runUntilIdle();
    EXPECT_EQ(posted, std::vector<QString> { MetadataQuery::didFinishGatheringNotification });
    EXPECT_EQ(query.resultCount(), 0u);
}

TEST_F(MetadataQueryTest, StopEndsReportsAndKeepsResults)
{
    query.setPredicateFromFormat("kMDItemFSSize > 1");
    query.startQuery();
    backend->gather(items({ "/h/a" }));
    mainQueue->runUntilIdle();
    backend->update(items({ "/h/a", "/h/b" })); // queued, not yet delivered
    // Stopping comes between the making of the update and its delivery, so the queued report of
    // two items is dropped and the one item already delivered stays.
    query.stopQuery();
    EXPECT_TRUE(*backend->started(0).stopped);
    mainQueue->runUntilIdle();
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(query.resultCount(), 1u);
    EXPECT_TRUE(query.isStopped());
}

TEST_F(MetadataQueryTest, RestartDropsReportsOfTheEarlierStart)
{
    query.setPredicateFromFormat("kMDItemFSSize > 1");
    query.startQuery();
    // The second argument picks the start that reports: 0 is the first, 1 the one after the
    // restart. This report is still queued when the query is stopped.
    backend->gather(items({ "/old/1", "/old/2" }), 0);
    query.stopQuery();
    query.setPredicateFromFormat("kMDItemFSSize > 2");
    ASSERT_TRUE(query.startQuery());
    EXPECT_EQ(query.resultCount(), 0u);
    backend->gather(items({ "/new/1" }), 1);
    mainQueue->runUntilIdle();
    // A report of the first start getting through would show as a second finish or as one of the
    // /old paths.
    ASSERT_EQ(posted, std::vector<QString> { MetadataQuery::didFinishGatheringNotification });
    ASSERT_EQ(query.resultCount(), 1u);
    EXPECT_EQ(query.results()->front().path(), "/new/1");
}

TEST_F(MetadataQueryTest, DestroyedQueryPostsNothing)
{
    auto other = std::make_unique<MetadataQuery>(backend);
    other->setPredicateFromFormat("kMDItemFSSize > 1");
    other->startQuery();
    backend->gather(items({ "/h/a" }));
    const void* address = other.get();
    int seen = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        MetadataQuery::didFinishGatheringNotification,
        [&](const platform::Notification& note) { seen += note.object == address; });
    other.reset();
    mainQueue->runUntilIdle();
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(*backend->started(0).stopped);
}

TEST_F(MetadataQueryTest, SnapshotsStayConsistentWhileUpdating)
{
    query.setPredicateFromFormat("kMDItemFSSize > 1");
    query.startQuery();
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::thread reader([&] {
        while (!done) {
            // Every report holds items of one round only: a snapshot mixing rounds is torn.
            const auto snapshot = query.results();
            // Before the first delivery the snapshot is empty, so the loop does not run and
            // front() is not called on an empty list. The held snapshot must not change while
            // newer reports arrive.
            for (const auto& item : *snapshot) {
                if (item.path().substr(0, 4) != snapshot->front().path().substr(0, 4))
                    ++torn;
            }
        }
    });
    for (int round = 0; round < 300; ++round) {
        std::vector<MetadataItem> report;
        // Adding 100 keeps round numbers at three digits, 100 to 399, so the first four characters
        // of a path, such as /100, name its round.
        for (int i = 0; i < 20; ++i)
            report.push_back(FakeMetadataBackend::item(
                "/" + std::to_string(100 + round) + "/" + std::to_string(i)));
        backend->update(std::move(report));
        mainQueue->runUntilIdle();
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(query.resultCount(), 20u);
    EXPECT_EQ(query.results()->front().path().substr(0, 4), "/399");
}

} // namespace

namespace {

TEST(MetadataQueryBackend, QueriesWithoutABackendUseTheInstalledOne)
{
    auto clock = std::make_shared<testsupport::FakeClock>();
    auto backend = std::make_shared<FakeMetadataBackend>();
    platform::Services replacement;
    replacement.clock = clock;
    replacement.mainQueue = std::make_shared<testsupport::FakeMainQueue>(clock);
    replacement.metadataBackend = backend;
    platform::ScopedServices scoped(replacement);
    // Made without a backend, so the start has to reach the one in the installed services. It is
    // declared after the scoped replacement and so destroyed before it.
    MetadataQuery query;
    query.setPredicateFromFormat("kMDItemFSSize > 1");
    EXPECT_TRUE(query.startQuery());
    EXPECT_EQ(backend->startCount(), 1u);
}

} // namespace
