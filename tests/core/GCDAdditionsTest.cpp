/*
 * Checks delayed and debounced blocks on a main queue whose time moves only when a test advances
 * it, so no test waits for real time. Requests go into a keyed table; a new request for a key
 * cancels the one still pending, and the queue runs what is left once its deadline is reached.
 * Tests read the outcome from captured variables and from the operation kept for the key. The last
 * tests cover delay limits, call site keys and who keeps the queue alive.
 */
#include "Dragnet/core/GCDAdditions.h"

#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/Services.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using trawler::GCDAdditions;

namespace {

using testsupport::fakeServices;

class GCDAdditionsTest : public ::testing::Test {
protected:
    // The keyed table lives for the whole process: every test uses keys of its own.
    std::string key(const char* suffix = "") const
    {
        // The running test's name separates tests, and the suffix separates channels within one
        // test.
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
            + suffix;
    }

    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    // Declared last because it is built from the clock and the queue. Both use the same clock, so
    // advancing the queue also moves the time that blocks read.
    platform::ScopedServices scoped { fakeServices(clock, mainQueue) };
};

TEST_F(GCDAdditionsTest, BurstRunsTheLastBlockOnceOneDelayAfterTheLastCall)
{
    std::vector<int> runs;
    double ranAt = 0;
    for (int call = 1; call <= 5; ++call) {
        // The block copies call because it runs after the loop step has ended; the rest is
        // captured by reference and outlives the queue's work in this test.
        GCDAdditions::cancelPreviousThenPerform(key(), 0.66, [&, call] {
            runs.push_back(call);
            ranAt = clock->monotonic();
        });
        if (call < 5)
            mainQueue->advance(0.2);
    }
    // Calls fall at 0, 0.2, 0.4, 0.6 and 0.8 seconds after the start, so the last is due at 1.46.
    // The first advance below stops at 1.45 and the second at 1.47, one on either side of the
    // deadline.
    const double lastCall = clock->monotonic();
    mainQueue->advance(0.65);
    EXPECT_TRUE(runs.empty());
    mainQueue->advance(0.02);
    EXPECT_EQ(runs, std::vector<int> { 5 });
    // The fake clock stands at the block's deadline while it runs, not at the end of the advance.
    EXPECT_NEAR(ranAt, lastCall + 0.66, 1e-9);
    mainQueue->advance(5);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(GCDAdditionsTest, KeysAndCallSitesAreSeparateChannels)
{
    std::vector<std::string> runs;
    for (int call = 1; call <= 3; ++call) {
        GCDAdditions::cancelPreviousThenPerform(
            key("a"), 0.5, [&, call] { runs.push_back("a" + std::to_string(call)); });
        GCDAdditions::cancelPreviousThenPerform(
            key("b"), 0.5, [&, call] { runs.push_back("b" + std::to_string(call)); });
        mainQueue->advance(0.1);
    }
    // Two call sites of the convenience form: one debounce channel each.
    const auto first = [&](int n) {
        // The key is made from this file and line, so both calls through the lambda share one
        // channel, and the matching line in second forms another.
        GCDAdditions::cancelPreviousThenPerform(
            0.5, [&, n] { runs.push_back("first" + std::to_string(n)); });
    };
    const auto second = [&](int n) {
        GCDAdditions::cancelPreviousThenPerform(
            0.5, [&, n] { runs.push_back("second" + std::to_string(n)); });
    };
    first(1);
    second(1);
    first(2);
    second(2);
    mainQueue->advance(1);
    // The last keyed requests were made at 0.2 and are due at 0.7. The call site requests were
    // made at 0.3 and are due at 0.8. Requests with equal deadlines run in the order they were
    // made.
    EXPECT_EQ(runs, (std::vector<std::string> { "a3", "b3", "first2", "second2" }));
}

TEST_F(GCDAdditionsTest, ZeroDelayNeverRunsInsideTheCall)
{
    bool ran = false;
    GCDAdditions::perform(0, [&] { ran = true; });
    GCDAdditions::cancelPreviousThenPerform(key(), 0, [&] { ran = true; });
    // Even without a delay the block goes through the queue, so callers can finish their own work
    // before it runs.
    EXPECT_FALSE(ran);
    mainQueue->runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST_F(GCDAdditionsTest, CancelledOperationNeverRunsItsBlock)
{
    bool ran = false;
    auto operation = GCDAdditions::perform(1, [&] { ran = true; });
    mainQueue->advance(0.5);
    operation->cancel();
    mainQueue->advance(1);
    EXPECT_FALSE(ran);

    // Cancelled after its deadline put it on the main queue, before it started.
    bool victimRan = false;
    // Declared before both blocks because the first captures it by reference. It is assigned
    // before time moves, so it is set when that block runs.
    std::shared_ptr<platform::Operation> victim;
    GCDAdditions::perform(1, [&] { victim->cancel(); });
    victim = GCDAdditions::perform(1, [&] { victimRan = true; });
    // Both blocks are due at the same moment. The first cancels the second, which is already
    // waiting its turn.
    mainQueue->advance(1);
    EXPECT_FALSE(victimRan);
    // A cancelled operation still reaches the finished state, though its block did not run.
    EXPECT_TRUE(victim->isFinished());

    GCDAdditions::cancelPreviousThenPerform(key(), 1, [&] { ran = true; });
    GCDAdditions::cancelOperation(key());
    mainQueue->advance(2);
    EXPECT_FALSE(ran);
}

TEST_F(GCDAdditionsTest, CancellingUnknownOrFinishedKeysChangesNothing)
{
    GCDAdditions::cancelOperation(key("never"));
    // Cancelling an unknown key must not create an entry for it.
    EXPECT_EQ(GCDAdditions::operationForKey(key("never")), nullptr);

    int runs = 0;
    GCDAdditions::cancelPreviousThenPerform(key(), 0.1, [&] { ++runs; });
    mainQueue->advance(0.2);
    GCDAdditions::cancelOperation(key());
    const auto entry = GCDAdditions::operationForKey(key());
    // A finished operation stays in the table until its key is forgotten or used again. Cancelling
    // it afterwards leaves it finished and not cancelled.
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isFinished());
    EXPECT_FALSE(entry->isCancelled());
    EXPECT_EQ(runs, 1);
}

TEST_F(GCDAdditionsTest, AForgottenKeyLeavesTheTableWhileItsPendingBlockStillRuns)
{
    int runs = 0;
    // Forgetting removes just the table entry and does not cancel. To drop the block as well,
    // cancel first and forget second, because after forgetting the key no longer leads to the
    // operation.
    GCDAdditions::cancelPreviousThenPerform(key(), 0.5, [&] { ++runs; });
    GCDAdditions::forgetKey(key());
    EXPECT_EQ(GCDAdditions::operationForKey(key()), nullptr);
    // The table no longer knows the operation: cancelling the key cannot reach it.
    GCDAdditions::cancelOperation(key());
    EXPECT_EQ(GCDAdditions::operationForKey(key()), nullptr);
    mainQueue->advance(1);
    EXPECT_EQ(runs, 1);

    // Cancelled first, then forgotten: nothing runs and nothing stays.
    GCDAdditions::cancelPreviousThenPerform(key("b"), 0.5, [&] { ++runs; });
    GCDAdditions::cancelOperation(key("b"));
    GCDAdditions::forgetKey(key("b"));
    GCDAdditions::forgetKey(key("never"));
    mainQueue->advance(1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(GCDAdditions::operationForKey(key("b")), nullptr);

    // A forgotten key can be used again.
    GCDAdditions::cancelPreviousThenPerform(key(), 0.5, [&] { ++runs; });
    EXPECT_NE(GCDAdditions::operationForKey(key()), nullptr);
    mainQueue->advance(1);
    EXPECT_EQ(runs, 2);
}

TEST_F(GCDAdditionsTest, RunningBlockIsNotInterruptedByANewRequestOfItsKey)
{
    std::vector<std::string> events;
    GCDAdditions::cancelPreviousThenPerform(key(), 0.1, [&] {
        events.push_back("first starts");
        // Requests its own key while the first block is still running. The running block goes on
        // to its end, and the new one waits for its full delay.
        GCDAdditions::cancelPreviousThenPerform(key(), 0.3, [&] {
            events.push_back("second at " + std::to_string(std::lround(clock->monotonic() * 10)));
        });
        events.push_back("first ends");
    });
    const long start = std::lround(clock->monotonic() * 10);
    mainQueue->advance(1);
    // The first block runs 0.1 seconds after the start and the second 0.3 later, so four tenths in
    // total. Times are rounded to tenths to keep floating point noise out of the text.
    EXPECT_EQ(events,
        (std::vector<std::string> {
            "first starts", "first ends", "second at " + std::to_string(start + 4) }));
}

TEST_F(GCDAdditionsTest, ConcurrentRequestsForOneKeyLeaveOnePendingOnTheMainThread)
{
    std::atomic<int> runs { 0 };
    std::atomic<bool> offMainThread { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Eight threads make 800 requests while the fake time stands still, so no deadline can
            // pass between them.
            for (int i = 0; i < 100; ++i)
                GCDAdditions::cancelPreviousThenPerform(key(), 0.5, [&] {
                    ++runs;
                    if (!mainQueue->isMainThread())
                        offMainThread = true;
                });
        });
    }
    // Joining first makes sure the last request is in before time moves. A request made during the
    // advance could add a second run.
    for (auto& thread : threads)
        thread.join();
    mainQueue->advance(1);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(offMainThread);
}

TEST(GCDAdditionsDelayTest, OutOfRangeDelaysAreBroughtIntoRange)
{
    // Negative and NaN delays become zero, and infinity becomes a large finite number. In the last
    // case the extra 0.4 nanoseconds are rounded away.
    EXPECT_EQ(GCDAdditions::sanitizedDelay(-1), 0);
    EXPECT_EQ(GCDAdditions::sanitizedDelay(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(GCDAdditions::sanitizedDelay(std::numeric_limits<double>::infinity()), 9.2e9);
    EXPECT_EQ(GCDAdditions::sanitizedDelay(0.66), 0.66);
    EXPECT_EQ(GCDAdditions::sanitizedDelay(1.0000000004), 1);
}

TEST(GCDAdditionsKeyTest, CallSiteKeyIsFileColonLine)
{
    const auto where = toolbelt::SourceLocation::current();
    EXPECT_EQ(GCDAdditions::callSiteKey(where),
        std::string(where.file_name()) + ":" + std::to_string(where.line()));
    // The default argument is taken where the call is written, so these two calls must stay on
    // separate lines to get different keys.
    const std::string here = GCDAdditions::callSiteKey();
    const std::string nextLine = GCDAdditions::callSiteKey();
    EXPECT_NE(here, nextLine);
}

TEST(GCDAdditionsQueue, APendingDelayDoesNotKeepTheMainQueueAlive)
{
    std::weak_ptr<testsupport::FakeMainQueue> watched;
    {
        const auto clock = std::make_shared<testsupport::FakeClock>();
        const auto queue = std::make_shared<testsupport::FakeMainQueue>(clock);
        watched = queue;
        platform::ScopedServices scoped { fakeServices(clock, queue) };
        // The 60 seconds do not pass, so the block is still waiting when the scope ends and the
        // services and the queue are released.
        GCDAdditions::perform(60, [] {});
    }
    // The queue held the waiting block; the block must not hold the queue.
    EXPECT_TRUE(watched.expired());
}

} // namespace
