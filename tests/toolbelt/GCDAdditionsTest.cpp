/*
 * Checks delayed, named and serial block execution against a fake clock and a fake main queue, so
 * deadlines are reached by moving time by hand instead of waiting. The fixture installs both fakes
 * as platform services for the length of a test, and its blocks count their runs in numbered
 * slots, which shows whose request won. Advancing the queue moves time and runs what has come due;
 * advancing the clock alone lets a deadline pass with nothing run. The last test does without the
 * fixture and uses real threads and a semaphore.
 */
#include "Toolbelt/GCDAdditions.h"

#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "Platform/Services.h"
#include "Platform/dispatch/Semaphore.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using toolbelt::GCDAdditions;

namespace {

class GCDAdditionsTest : public testing::Test {
protected:
    GCDAdditionsTest()
        : services_(makeFakes())
    {
    }

    platform::Services makeFakes()
    {
        platform::Services fakes;
        fakes.clock = clock;
        fakes.mainQueue = queue;
        return fakes;
    }

    // Requests under `name`; each block counts its runs in its own slot.
    std::shared_ptr<toolbelt::BlockOperationWithTime> request(
        const std::string& name, float delay, int slot)
    {
        // The block holds a bare `this`, so it must not run after the fixture is gone, and the
        // slot must be within 0 to 7.
        return GCDAdditions::cancelPreviousThenPerformBlockWithName(
            name, delay, [this, slot] { ++runs[slot]; });
    }

    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> queue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    // Must stay below clock and queue: members are initialised in declaration order, and
    // makeFakes() reads both pointers while this one is being built.
    platform::ScopedServices services_;
    int runs[8] {};
};

} // namespace

TEST_F(GCDAdditionsTest, FirstRequestOfABurstWinsUnderOneName)
{
    const auto first = request("burst", 1.0f, 0);
    // Later requests return the first operation and do not push back its deadline of 1.0 s: it is
    // still waiting at 0.3 + 0.3 + 0.39 = 0.99 s and has run by 1.01 s.
    queue->advance(0.3);
    EXPECT_EQ(request("burst", 1.0f, 1), first);
    queue->advance(0.3);
    EXPECT_EQ(request("burst", 1.0f, 2), first);
    queue->advance(0.39);
    EXPECT_EQ(runs[0], 0);
    queue->advance(0.02);
    EXPECT_EQ(runs[0], 1);
    EXPECT_TRUE(first->isFinished());

    queue->advance(0.49); // 1.5 s after the first request
    const auto fourth = request("burst", 1.0f, 3);
    EXPECT_NE(fourth, first);
    EXPECT_EQ(runs[3], 0); // the previous one had finished: nothing runs at once
    // Requested at 1.5 s and so due at 2.5 s: waiting at 2.49 s, run by 2.51 s.
    queue->advance(0.99);
    EXPECT_EQ(runs[3], 0);
    queue->advance(0.02);
    EXPECT_EQ(runs[3], 1);
    queue->advance(5);
    // Slots 0 and 3 account for both runs; the blocks of the ignored requests are dropped, not
    // postponed.
    EXPECT_EQ(runs[0] + runs[1] + runs[2] + runs[3], 2);
}

TEST_F(GCDAdditionsTest, OverdueRequestRunsItsBlockOnlyOnce)
{
    const auto stuck = request("overdue", 1.0f, 0);
    clock->advance(2.0); // the main thread was busy past the deadline: nothing has run
    const auto next = request("overdue", 1.0f, 1);
    // The overdue operation is cancelled as the new block takes its place, otherwise the queue
    // would still run slot 0 when it next gets a turn.
    EXPECT_TRUE(stuck->isCancelled());
    EXPECT_EQ(runs[1], 1); // at once, inside the call
    // The throttle window starts at that run: a request right after it is ignored.
    EXPECT_EQ(request("overdue", 1.0f, 2), next);
    queue->advance(5);
    EXPECT_EQ(runs[0], 0);
    EXPECT_EQ(runs[1], 1); // and not again one delay later
    EXPECT_EQ(runs[2], 0);
}

TEST_F(GCDAdditionsTest, NamesAreThrottledOnTheirOwn)
{
    request("left", 1.0f, 0);
    request("right", 1.0f, 1);
    queue->advance(0.5);
    request("left", 1.0f, 2);
    request("right", 1.0f, 3);
    // This reaches 1.5 s, past the deadline both names got at time zero. The repeats made at 0.5 s
    // were ignored under either name.
    queue->advance(1.0);
    EXPECT_EQ(runs[0], 1);
    EXPECT_EQ(runs[1], 1);
    EXPECT_EQ(runs[2] + runs[3], 0);
}

TEST_F(GCDAdditionsTest, CancelByNameForgetsTheName)
{
    GCDAdditions::cancelBlockWithName("never used"); // nothing happens
    request("cancel", 1.0f, 0);
    GCDAdditions::cancelBlockWithName("cancel");
    queue->advance(0.2);
    // Without the cancel this would fall inside the first request's window and be ignored; now it
    // gets its own deadline at 1.2 s.
    request("cancel", 1.0f, 1); // scheduled as if the name were new
    EXPECT_EQ(runs[1], 0);
    queue->advance(2);
    EXPECT_EQ(runs[0], 0);
    EXPECT_EQ(runs[1], 1);
}

TEST_F(GCDAdditionsTest, NaNDelayIsIgnoredWhileAPreviousOperationExists)
{
    const auto first = request("nan", 1.0f, 0);
    clock->advance(3);
    // Three seconds is past the deadline, where an ordinary delay would run the new block at once.
    // Ordered comparisons with NaN are false, and the outcome here is that the old operation is
    // returned and the new block dropped.
    EXPECT_EQ(request("nan", std::numeric_limits<float>::quiet_NaN(), 1), first);
    EXPECT_EQ(runs[1], 0);
}

TEST_F(GCDAdditionsTest, DelayedBlocksNeverRunInsideTheCall)
{
    int ran = 0;
    // Even a zero delay goes through the queue, so the caller can finish its own work before the
    // block runs.
    GCDAdditions::performBlockAfterDelay(0.0f, [&] { ++ran; });
    EXPECT_EQ(ran, 0);
    queue->runUntilIdle();
    EXPECT_EQ(ran, 1);

    GCDAdditions::onMain([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    queue->runUntilIdle();
    EXPECT_EQ(ran, 2);

    GCDAdditions::performBlockAfterDelay(-3.0f, [&] { ++ran; });
    queue->runUntilIdle();
    EXPECT_EQ(ran, 3);
}

TEST_F(GCDAdditionsTest, CancelledTinyDelayNeverRuns)
{
    int ran = 0;
    const auto operation = GCDAdditions::performBlockAfterTinyDelay([&] { ++ran; });
    queue->advance(0.005);
    operation->cancel();
    queue->advance(1);
    EXPECT_EQ(ran, 0);

    const auto kept = GCDAdditions::performBlockAfterTinyDelay([&] { ++ran; });
    // The tiny delay lies between 9.9 ms, where nothing has run, and 10.1 ms, where the block has.
    queue->advance(0.0099);
    EXPECT_EQ(ran, 0);
    queue->advance(0.0002);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(kept->isFinished());
}

TEST_F(GCDAdditionsTest, DelayIsCountedInSinglePrecisionNanoseconds)
{
    int ran = 0;
    GCDAdditions::performBlockAfterDelay(60.0f, [&] { ++ran; }); // 60,000,002,048 ns
    // Floats near 6e10 are 4096 apart, so 60 s becomes 60,000,002,048 ns. This step stops at
    // 60,000,002,000 ns, 48 short; the next adds 100 ns and passes it.
    queue->advance(60.000002);
    EXPECT_EQ(ran, 0);
    queue->advance(0.0000001);
    EXPECT_EQ(ran, 1);

    const auto never = GCDAdditions::performBlockAfterDelay(
        std::numeric_limits<float>::infinity(), [&] { ++ran; });
    // An infinite delay must not overflow into a near deadline: ten million seconds later the
    // block is still pending.
    queue->advance(1e7);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(never->isFinished());
}

TEST(GCDAdditionsSerially, RunsBlocksInOrderOneAtATime)
{
    platform::Semaphore done(0); // outlives the queue, whose thread signals it last
    GCDAdditions additions;
    std::atomic<int> inside { 0 }, overlaps { 0 };
    std::vector<std::vector<int>> seen(4);
    std::mutex seenMutex;
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) {
                additions.serially([&, t, i] {
                    // fetch_add returns the count before the addition, so anything but zero means
                    // another block is between its add and its sub.
                    if (inside.fetch_add(1) != 0)
                        ++overlaps;
                    {
                        // Guards the vectors even if blocks should overlap, so that a failure
                        // shows up in the counter and not as a data race.
                        std::lock_guard lock(seenMutex);
                        seen[t].push_back(i);
                    }
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (auto& producer : producers)
        producer.join();
    // Posted after the producers have been joined, so it is queued behind all 1000 blocks and
    // signals when they are done.
    additions.serially([&] { done.signal(); });
    // The blocks refer to locals of this test, which must not be read or destroyed before this
    // wait returns.
    done.wait();
    EXPECT_EQ(overlaps.load(), 0);
    for (const auto& order : seen) {
        // Order is checked per producer; how the four interleave is left open.
        ASSERT_EQ(order.size(), 250u);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }
    EXPECT_EQ(&GCDAdditions::shared(), &GCDAdditions::shared());
}
