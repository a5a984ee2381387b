/*
 * Runs a SearchSession over fake sources, a fake clock and a fake main queue, and compares the
 * signals it emits with an expected list of strings. Starting a search makes one fake source on
 * the session's own queue; the test then plays that source by hand, reporting batches, errors and
 * an end. Nothing arrives by itself: settle() has to run the queues and the posted calls before
 * the test reads what was heard or made. Waiting for the session's queues alone leaves rows on
 * their way, which the tests of replaced, cancelled and destroyed searches rely on.
 */
#include "Dragnet/querywindow/SearchSession.h"

#include "Dragnet/commands/SearchCommands.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeSearchDataSource.h"
#include "FakeServices.h"
#include "Platform/dispatch/QueuedCall.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace trawler;
using testsupport::FakeSearchDataSource;

namespace {

// What a session said, in order.
struct Heard {
    // One string for each signal, such as "started report" or "rows 3". The number after "rows" is
    // the search's total so far, not the size of the batch.
    std::vector<std::string> events;
    // One entry for each "rows" string in events, in the same order, so rows[1] belongs to the
    // second of them.
    std::vector<SearchSession::Rows> rows;
};

class SearchSessionTest : public ::testing::Test {
protected:
    // The session is made in the body, when every member, the scoped services among them, already
    // exists.
    SearchSessionTest()
    {
        PreferencesKeys::startup();
        registerSearchCommands();
        session = std::make_unique<SearchSession>();
        session->searchManagerConfiguration = [this] {
            SearchManager::Configuration configuration;
            // With no command-based sources, the fakes made by `engines` are the only sources a
            // search has.
            configuration.commandBasedDataSources
                = [] { return std::vector<SearchManager::CommandSource> {}; };
            // Makes one fake per call, so sources.size() is the number of searches really made and
            // sources[n] belongs to the n-th of them.
            configuration.engines = [this] {
                // The first search may be held here while the test goes on.
                if (sources.empty()) {
                    // Only the first call gets here, as `sources` is filled below. With
                    // holdFirstStart false the predicate holds at once and nothing waits. On a
                    // timeout the failure is recorded and the source is still made, so the
                    // session's queue goes on.
                    std::unique_lock lock(holdLock);
                    firstStartEntered = true;
                    holdChanged.notify_all();
                    if (!holdChanged.wait_for(lock, deadline, [&] { return !holdFirstStart; }))
                        ADD_FAILURE() << "the first search was held and never let go";
                }
                sources.push_back(FakeSearchDataSource::make());
                startedOn.push_back(std::this_thread::get_id());
                return std::vector<std::shared_ptr<SearchDataSource>> { sources.back() };
            };
            configuration.addToResultsCache = [](std::vector<SearchResult>) {};
            configuration.addToDiskCatalog = [](const std::vector<SearchResult>&) {};
            configuration.isResultsCache = [](const SearchDataSource&) { return false; };
            return configuration;
        };
        listen(*session);
    }
    ~SearchSessionTest() override
    {
        // Does nothing where the test has already dropped the session. The loop after it is still
        // needed: manager and source hold each other, and shared pointers alone would never free
        // that pair.
        session.reset();
        // A source keeps its handler (the manager) until told; the manager keeps its sources.
        for (const auto& source : sources)
            source->release();
    }

    void listen(SearchSession& told)
    {
        // `context` lives on the test's thread, so a signal emitted on another thread is queued to
        // this one. That is why `heard` needs no lock.
        QObject::connect(
            &told, &SearchSession::searchStarted, &context, [this](const QueryContainerPtr& query) {
                heard.events.push_back("started " + query->baseString.toStdString());
            });
        QObject::connect(
            &told, &SearchSession::rowsFound, &context, [this](const SearchSession::Rows& rows) {
                heard.events.push_back("rows " + std::to_string(rows.total));
                heard.rows.push_back(rows);
            });
        QObject::connect(&told, &SearchSession::searchFinished, &context,
            [this](const QueryContainerPtr& query) {
                heard.events.push_back("finished " + query->baseString.toStdString());
            });
        QObject::connect(&told, &SearchSession::searchError, &context,
            [this](std::int32_t errorNumber, const std::string& path) {
                heard.events.push_back("error " + std::to_string(errorNumber) + " " + path);
            });
        QObject::connect(&told, &SearchSession::queryInvalid, &context,
            [this] { heard.events.push_back("invalid"); });
    }

    // Makes a new container on each call, so two queries with the same text are equal in content
    // but are different objects.
    static QueryContainerPtr query(const QString& text)
    {
        return std::make_shared<const QueryContainer>(
            text, SearchLocation(SearchLocationType::singleLocation("/srv"), { "/srv" }));
    }
    // The names become paths under /srv, "report a" giving "/srv/report a", and the whole list is
    // handed over as one batch.
    static std::vector<SearchResult> found(std::initializer_list<const char*> names)
    {
        std::vector<SearchResult> batch;
        for (const char* name : names)
            batch.push_back(FakeSearchDataSource::result(std::string("/srv/") + name));
        return batch;
    }
    // Everything queued so far has run and been told: rounds of the session's queues and the
    // posted calls behind them, until one round tells nothing new.
    void settle()
    {
        // A single deadline covers all rounds. The order within a round follows the way of the
        // data: the session's queues, then the main queue, then the calls posted to the GUI
        // thread. A round that brought something is followed by another, so at least one quiet
        // round ends the loop.
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const std::size_t heardBefore = heard.events.size();
            // Sources are counted as well as events, since a search may be made without anything
            // being told in the same round.
            const std::size_t sourcesBefore = sources.size();
            // The session is null once a test has destroyed it; the other queues are still emptied
            // then.
            if (session)
                session->waitUntilIdle();
            mainQueue->runUntilIdle();
            deliverPostedCalls(end);
            if (heard.events.size() == heardBefore && sources.size() == sourcesBefore)
                return;
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the session never settled";
        }
    }
    // Every call posted to the GUI thread so far has run: a marker posted behind them has.
    static void deliverPostedCalls(std::chrono::steady_clock::time_point end)
    {
        // Shared with the posted call, which may still run after this function has given up at the
        // deadline and returned.
        const auto delivered = std::make_shared<bool>(false);
        platform::queueCall(QCoreApplication::instance(), [delivered] { *delivered = true; });
        while (!*delivered) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "posted calls never ran";
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void waitForFirstStart()
    {
        // The predicate reads the flag under the lock, so it makes no difference whether the
        // search was begun before or after this wait starts.
        std::unique_lock lock(holdLock);
        ASSERT_TRUE(holdChanged.wait_for(lock, deadline, [&] { return firstStartEntered; }))
            << "the first search was never begun";
    }
    void releaseFirstStart()
    {
        {
            // Changed under the lock, so the held thread cannot miss it between testing the flag
            // and going to sleep. The notice is sent after the lock is released, so that the woken
            // thread can take it.
            std::lock_guard lock(holdLock);
            holdFirstStart = false;
        }
        holdChanged.notify_all();
    }

    // The order of these three matters: the queue is built on the clock, and the services on both.
    // They also stand before `session`, so they are destroyed after it.
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    platform::ScopedServices scoped { testsupport::fakeServices(clock, mainQueue) };

    // Written on the session's start queue, read by the test once the session is idle.
    std::vector<std::shared_ptr<FakeSearchDataSource>> sources;
    // startedOn[n] is the thread on which sources[n] was made.
    std::vector<std::thread::id> startedOn;
    // How long a wait may take before the test fails instead of hanging.
    static constexpr std::chrono::seconds deadline { 30 };
    // Guards the two flags below, not `sources`, which the test reads only when the session is
    // idle.
    std::mutex holdLock;
    std::condition_variable holdChanged;
    // A test that wants the first search held must set this before its first start(), while no
    // other thread reads it yet.
    bool holdFirstStart = false;
    bool firstStartEntered = false;

    QObject context;
    Heard heard;
    std::unique_ptr<SearchSession> session;
};

} // namespace

TEST_F(SearchSessionTest, SourcesStartOffTheGuiThreadAndEachBatchArrivesAsRowsWithItsTotal)
{
    session->start(query(QStringLiteral("report")), SystemItems::included);
    settle();
    ASSERT_EQ(sources.size(), 1u);
    // The test body runs on the GUI thread, so its own thread id is the one to differ from.
    EXPECT_NE(startedOn.front(), std::this_thread::get_id());
    EXPECT_EQ(sources.front()->query()->baseString, QStringLiteral("report"));

    sources.front()->report(found({ "report b", "report a" }));
    settle();
    sources.front()->report(found({ "report c" }));
    settle();
    sources.front()->finish();
    settle();
    // Totals add up over the batches: 2, then 2 + 1 = 3.
    EXPECT_EQ(heard.events,
        (std::vector<std::string> { "started report", "rows 2", "rows 3", "finished report" }));
    ASSERT_EQ(heard.rows.size(), 2u);
    // While the search has found at most two items, the cards get rows of their own.
    EXPECT_TRUE(heard.rows[0].toCards);
    ASSERT_EQ(heard.rows[0].cardRows.size(), 2u);
    ASSERT_EQ(heard.rows[0].listRows.size(), 2u);
    // The same result is made into two separate row objects, one for the cards and one for the
    // list.
    EXPECT_NE(heard.rows[0].cardRows[0], heard.rows[0].listRows[0]);
    // The third item takes the total past two, so this batch brings no card rows. Its list rows
    // are only the new one, not all three.
    EXPECT_FALSE(heard.rows[1].toCards);
    EXPECT_TRUE(heard.rows[1].cardRows.empty());
    EXPECT_EQ(heard.rows[1].listRows.size(), 1u);
}

TEST_F(SearchSessionTest, ALargeBatchArrivesInPartsInOrderAndTheEndComesAfterTheRows)
{
    session->start(query(QStringLiteral("report")), SystemItems::included);
    settle();
    ASSERT_EQ(sources.size(), 1u);
    // Rows are made off the manager's queue, by several threads for a large batch, and handed on
    // a part at a time, the first rows of the search ahead of the rest; what the manager reports
    // after them still comes after them.
    std::vector<SearchResult> batch;
    for (int index = 0; index < 10000; ++index)
        batch.push_back(FakeSearchDataSource::result("/srv/report " + std::to_string(index)));
    sources.front()->report(batch);
    settle();
    sources.front()->report(found({ "report z" }));
    sources.front()->finish();
    settle();
    // The parts hold 256, 8192 and 1552 rows: 256 + 8192 = 8448, and 1552 more make 10000. The
    // single row of the second report makes 10001.
    EXPECT_EQ(heard.events,
        (std::vector<std::string> { "started report", "rows 256", "rows 8448", "rows 10000",
            "rows 10001", "finished report" }));
    // The parts are joined in the order they arrived, so made[n] must be the n-th path reported.
    // The loop below checks the first 10000; the last one is "report z".
    std::vector<std::string> made;
    for (const SearchSession::Rows& rows : heard.rows)
        for (const auto& row : rows.listRows)
            made.push_back(row->path());
    ASSERT_EQ(made.size(), 10001u);
    for (int index = 0; index < 10000; ++index)
        ASSERT_EQ(made[std::size_t(index)], "/srv/report " + std::to_string(index));
}

TEST_F(SearchSessionTest, AReplacedSearchIsStoppedAndNothingOfItArrivesLater)
{
    session->start(query(QStringLiteral("first")), SystemItems::included);
    settle();
    // Made into rows and on their way to the GUI thread when the next search starts.
    sources[0]->report(found({ "first 1" }));
    // Not settle(): that would also deliver the posted calls, and the rows would arrive before
    // they could be overtaken.
    session->waitUntilIdle();
    session->start(query(QStringLiteral("second")), SystemItems::included);
    settle();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0]->stopCount(), 1);
    // The fixture still holds the stopped source, so it can go on reporting as a source slow to
    // stop would.
    sources[0]->report(found({ "first 2" }));
    sources[0]->finish();
    sources[1]->report(found({ "second 1" }));
    settle();
    // No rows and no end of the first search are told, and the second search counts from nothing,
    // hence "rows 1".
    EXPECT_EQ(
        heard.events, (std::vector<std::string> { "started first", "started second", "rows 1" }));
    ASSERT_EQ(heard.rows.size(), 1u);
    EXPECT_EQ(heard.rows[0].query->baseString, QStringLiteral("second"));
}

TEST_F(SearchSessionTest, SearchesReplacedBeforeTheyStartedAreNeverMade)
{
    holdFirstStart = true;
    session->start(query(QStringLiteral("a")), SystemItems::included);
    // Without this wait the first search could itself be replaced before it had begun, and the
    // number of sources below would not be certain.
    waitForFirstStart();
    // The first search is still being made: the next two only queue.
    session->start(query(QStringLiteral("ab")), SystemItems::included);
    session->start(query(QStringLiteral("abc")), SystemItems::included);
    releaseFirstStart();
    settle();
    // Three starts make two sources: "ab" was replaced while it queued. "a" was already being
    // made, so it is finished and then stopped once.
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0]->query()->baseString, QStringLiteral("a"));
    EXPECT_EQ(sources[0]->stopCount(), 1);
    EXPECT_EQ(sources[1]->query()->baseString, QStringLiteral("abc"));
    EXPECT_EQ(sources[1]->stopCount(), 0);
    EXPECT_EQ(session->currentQuery()->baseString, QStringLiteral("abc"));
}

TEST_F(SearchSessionTest, CancelTellsTheEndAtOnceStopsTheSearchAndDropsWhatFollows)
{
    session->cancel();
    EXPECT_TRUE(heard.events.empty()) << "no search, no end";

    session->start(query(QStringLiteral("report")), SystemItems::included);
    settle();
    sources[0]->report(found({ "report 1", "report 2", "report 3" }));
    session->waitUntilIdle();
    // Rows on their way when the user stops: the count shown is what arrived before.
    session->cancel();
    // Looked at before settle(), so the end must have been told inside cancel() itself.
    EXPECT_EQ(heard.events.back(), "finished report");
    settle();
    EXPECT_EQ(sources[0]->stopCount(), 1);
    sources[0]->report(found({ "report 4" }));
    sources[0]->finish();
    settle();
    // Neither "rows 3", on its way at the cancel, nor "rows 4" is heard, and the source's own
    // finish() adds no second end.
    EXPECT_EQ(heard.events, (std::vector<std::string> { "started report", "finished report" }));

    // A second Escape repeats the end.
    session->cancel();
    EXPECT_EQ(heard.events.back(), "finished report");
    EXPECT_EQ(heard.events.size(), 3u);
}

TEST_F(SearchSessionTest, ErrorsComeInOrderWithTheRowsAndBeforeTheEnd)
{
    session->start(query(QStringLiteral("report")), SystemItems::included);
    settle();
    // From the source's own thread, as a walk reports an unreadable folder and then its end.
    std::thread([&] {
        // join() comes before settle(), so all four calls have been made, in this order, before
        // any of them is looked for.
        sources[0]->report(found({ "report 1" }));
        sources[0]->fail(EACCES, "/srv/private");
        sources[0]->handler()->searchInvalidQuery();
        sources[0]->finish();
    }).join();
    settle();
    EXPECT_EQ(heard.events,
        (std::vector<std::string> { "started report", "rows 1",
            "error " + std::to_string(EACCES) + " /srv/private", "invalid", "finished report" }));
}

TEST_F(SearchSessionTest, TheErrorsOfAReplacedSearchAreDropped)
{
    session->start(query(QStringLiteral("report")), SystemItems::included);
    // The replaced search's receiver still exists while its error is on its way.
    const std::shared_ptr<SearchManagerDelegate> replaced
        = session->currentSearchManager()->delegate().lock();
    ASSERT_TRUE(replaced);
    settle();
    // No settle() before the next start, so both messages are still under way when their search is
    // replaced.
    sources[0]->fail(EACCES, "/srv/private");
    replaced->searchInvalidQuery();
    session->start(query(QStringLiteral("budget")), SystemItems::included);
    settle();
    EXPECT_EQ(heard.events, (std::vector<std::string> { "started report", "started budget" }));
}

TEST_F(SearchSessionTest, ASearchCountsAsSearchingUntilItsEndIsTold)
{
    // Taken from a separate query, so a match has to rest on equal values and not on the same
    // object.
    const auto at = query(QStringLiteral("report"))->whereLocation;
    session->start(query(QStringLiteral("report")), SystemItems::included);
    settle();
    EXPECT_TRUE(session->isSearching(QStringLiteral("report"), at, SystemItems::included));
    // Text and system items must both match, and the text in full: "repor" does not count as
    // "report".
    EXPECT_FALSE(session->isSearching(QStringLiteral("report"), at, SystemItems::leftOut));
    EXPECT_FALSE(session->isSearching(QStringLiteral("repor"), at, SystemItems::included));
    sources[0]->finish();
    settle();
    EXPECT_FALSE(session->isSearching(QStringLiteral("report"), at, SystemItems::included));
    EXPECT_TRUE(session->isRunning(QStringLiteral("report"), at, SystemItems::included))
        << "a finished search still stands for its text";
}

TEST_F(SearchSessionTest, AGoneSessionIsToldNothingAndItsSearchStops)
{
    session->start(query(QStringLiteral("report")), SystemItems::included);
    // Kept here so that the manager outlives the session and the late reports still have a
    // receiver to reach.
    const std::shared_ptr<SearchManager> manager = session->currentSearchManager();
    ASSERT_TRUE(manager);
    settle();
    sources[0]->report(found({ "report 1" }));
    // Waits for the manager only. The row is reported but not yet told when the session goes, so
    // "rows 1" must not be heard.
    manager->waitUntilReturnQueueIsIdle();
    session.reset();
    EXPECT_EQ(sources[0]->stopCount(), 1);
    // The manager is still held by the test, so the expired pointer shows that the receiver went
    // with the session.
    EXPECT_TRUE(manager->delegate().expired());
    sources[0]->report(found({ "report 2" }));
    sources[0]->fail(EIO, "/srv/gone");
    sources[0]->finish();
    manager->waitUntilReturnQueueIsIdle();
    settle();
    EXPECT_EQ(heard.events, std::vector<std::string> { "started report" });
}
