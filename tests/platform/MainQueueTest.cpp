/*
 * Exercises the ways work is put off until later: blocks on the Qt main queue, calls tied to a
 * QObject, operations on a queue of their own and a repeating timer. Tests on the real Qt queue
 * spin the event loop through processUntil, since queued blocks cannot run while the test body
 * holds the main thread. Tests on FakeMainQueue move a fake clock by hand, so they can state
 * exactly which blocks are due.
 */
#include "Platform/dispatch/MainQueue.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/Services.h"
#include "Platform/dispatch/Operation.h"
#include "Platform/dispatch/QueuedCall.h"
#include "Platform/dispatch/RepeatingTimer.h"
#include "Platform/dispatch/Semaphore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using platform::QtMainQueue;

namespace {
// Spins the Qt event loop until `done` holds (bounded, so a broken queue fails instead of hanging).
template <typename Predicate> bool processUntil(Predicate done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition met in the last round counts even if the time
    // is up.
    return done();
}
} // namespace

TEST(QtMainQueue, NeverRunsInlineAndRunsOnMainThread)
{
    QtMainQueue queue;
    EXPECT_TRUE(queue.isMainThread());
    bool ran = false;
    queue.async([&] { ran = true; });
    queue.asyncAfter(0, [&] { ran = ran && true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(processUntil([&] { return ran; }));

    std::atomic<bool> onMain { false };
    std::atomic<bool> delayedDone { false };
    std::thread other([&] {
        EXPECT_FALSE(queue.isMainThread());
        queue.asyncAfter(0.001, [&] {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            // Set last: the loop below waits for this flag, and by then onMain holds its result.
            delayedDone = true;
        });
    });
    // The thread has ended before the event loop spins, so its delayed block must not depend on
    // that thread still running.
    other.join();
    EXPECT_TRUE(processUntil([&] { return delayedDone.load(); }));
    EXPECT_TRUE(onMain);
}

// What a worker built and moved into its blocks is read and let go of on the main thread; the
// thread checker sees that order only if the queue states it (it cannot see Qt's own locks).
TEST(QtMainQueue, BlocksFromAnotherThreadSeeWhatThatThreadWrote)
{
    QtMainQueue queue;
    // A QObject belongs to the thread that creates it, here the main one, though the worker is the
    // one that queues calls for it.
    QObject context;
    std::vector<std::string> seen;
    std::thread worker([&] {
        // Each round queues three blocks, so 20 rounds add 60 entries: the round's number twice,
        // once by async and once by asyncAfter, and one "y".
        for (int i = 0; i < 20; ++i) {
            // Strings of 100 and 50 characters are too long for the usual in-place storage, so the
            // worker allocates memory that the main thread later frees.
            std::vector<std::string> batch { std::to_string(i), std::string(100, 'x') };
            queue.async([&seen, batch = std::move(batch)] { seen.push_back(batch.front()); });
            queue.asyncAfter(0, [&seen, text = std::to_string(i)] { seen.push_back(text); });
            platform::queueCall(&context,
                [&seen, text = std::string(50, 'y')] { seen.push_back(text.substr(0, 1)); });
        }
    });
    // Joined only afterwards: joining first would order everything by itself.
    EXPECT_TRUE(processUntil([&] { return seen.size() == 60; }));
    worker.join();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "y"), 20);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "19"), 2);
}

TEST(QueuedCall, NeverRunsInlineNorOnceItsContextIsGone)
{
    int ran = 0;
    auto context = std::make_unique<QObject>();
    EXPECT_TRUE(platform::queueCall(context.get(), [&] { ++ran; }));
    EXPECT_TRUE(platform::queueCall(context.get(), [&] { ++ran; }));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(processUntil([&] { return ran == 2; }));

    // The test holds one reference and the queued block another, so a count of 1 shows that the
    // block was destroyed and not merely skipped.
    const auto held = std::make_shared<int>(0);
    EXPECT_TRUE(platform::queueCall(context.get(), [&ran, held] { ++ran; }));
    // The context goes while its call is still pending; the event loop then finds nothing to run
    // and the counter stays at 2.
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(held.use_count(), 1) << "the dropped block is let go of";
    EXPECT_FALSE(platform::queueCall(nullptr, [&] { ++ran; }));
}

TEST(FakeMainQueue, RunsBlocksAtTheirDueTimeInOrder)
{
    auto clock = std::make_shared<testsupport::FakeClock>();
    testsupport::FakeMainQueue queue(clock);
    std::vector<int> order;
    // Queued in the reverse of their due order, so the result shows that time decides and not the
    // order of the calls.
    queue.asyncAfter(2.0, [&] { order.push_back(3); });
    queue.asyncAfter(1.0, [&] {
        order.push_back(2);
        queue.async([&] { order.push_back(21); }); // added while running: runs at 1.0
    });
    queue.async([&] { order.push_back(1); });
    EXPECT_TRUE(order.empty());
    queue.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int> { 1 }));
    // Reaches the block due at 1.0 and the one it adds, but not the one at 2.0. The next 0.5 lands
    // exactly on 2.0, which already counts as due.
    queue.advance(1.5);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 21 }));
    queue.advance(0.5);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 21, 3 }));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(OperationQueue, CancelBeforeStartPreventsTheRunAndStatesMove)
{
    platform::OperationQueue queue("test.operations");
    // Starts at 0, so the first operation stays in wait() until the signal. That leaves time to
    // cancel the second, provided the queue runs one operation at a time.
    platform::Semaphore release(0);
    std::atomic<int> ran { 0 };
    auto first = queue.addOperation([&](platform::Operation& self) {
        EXPECT_TRUE(self.isExecuting());
        release.wait();
        if (!self.isCancelled())
            ++ran;
    });
    auto second = queue.addOperation([&](platform::Operation&) { ran += 10; });
    second->cancel();
    auto third = queue.addOperation([&](platform::Operation&) { ran += 100; });
    release.signal();
    queue.waitUntilAllOperationsAreFinished();
    // 1 from the first and 100 from the third. The cancelled second would have made it 111.
    EXPECT_EQ(ran.load(), 101);
    EXPECT_TRUE(first->isFinished());
    // A cancelled operation ends up finished too, although its block never ran.
    EXPECT_TRUE(second->isFinished());
    EXPECT_EQ(queue.operationCount(), 0u);

    // cancelAll reaches operations that wait behind a running one
    auto blocker = queue.addOperation([&](platform::Operation&) { release.wait(); });
    auto waiting = queue.addOperation([&](platform::Operation&) { ran = -1; });
    queue.cancelAllOperations();
    // Cancelling does not wake a block that already sits in wait(); without this signal the queue
    // might never finish.
    release.signal();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 101);
}

TEST(RepeatingTimer, RunsEveryIntervalOnTheInjectedClockUntilInvalidated)
{
    auto clock = std::make_shared<testsupport::FakeClock>();
    auto queue = std::make_shared<testsupport::FakeMainQueue>(clock);
    // Installed before the timer is made, so that the timer runs on the fake clock and queue.
    platform::ScopedServices scoped(testsupport::fakeServices(clock, queue));
    int runs = 0;
    platform::RepeatingTimer timer(0.1, [&] { ++runs; });
    queue->runUntilIdle();
    EXPECT_EQ(runs, 0);
    // Runs fall due at 0.1, 0.2 and 0.3; the fourth, at 0.4, is not reached.
    queue->advance(0.35);
    EXPECT_EQ(runs, 3);
    timer.invalidate();
    EXPECT_FALSE(timer.isValid());
    queue->advance(1.0);
    EXPECT_EQ(runs, 3);

    // A block may end its own timer: it runs that once and never again.
    std::unique_ptr<platform::RepeatingTimer> selfEnding;
    int selfRuns = 0;
    // The pointer is declared beforehand so that the block can capture it by reference and reach
    // the timer that owns it.
    selfEnding = std::make_unique<platform::RepeatingTimer>(0.1, [&] {
        ++selfRuns;
        // Destroys the timer from inside its own block, so the timer must cope with being gone
        // when the block returns. This stays the last statement: the block's captures may have
        // gone with the timer.
        selfEnding.reset();
    });
    queue->advance(1.0);
    EXPECT_EQ(selfRuns, 1);
    EXPECT_EQ(queue->pendingCount(), 0u);
}
