#include "Platform/dispatch/Semaphore.h"
#include "Platform/dispatch/SerialQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using platform::Semaphore;
using platform::SerialQueue;

TEST(Semaphore, GiveBackAboveStartIsDefined)
{
    Semaphore flag(1);
    EXPECT_TRUE(flag.tryWait());
    EXPECT_FALSE(flag.tryWait());
    flag.signal();
    flag.signal(); // unpaired give-back
    EXPECT_EQ(flag.count(), 2);
    EXPECT_TRUE(flag.tryWait());
    EXPECT_TRUE(flag.tryWait());
    EXPECT_FALSE(flag.tryWait());
}

TEST(Semaphore, HandedBetweenThreads)
{
    Semaphore ping(0), pong(0);
    int rounds = 0;
    std::thread other([&] {
        for (int i = 0; i < 1000; ++i) {
            ping.wait();
            ++rounds;
            pong.signal();
        }
    });
    for (int i = 0; i < 1000; ++i) {
        ping.signal();
        pong.wait();
    }
    other.join();
    EXPECT_EQ(rounds, 1000);
    EXPECT_FALSE(ping.waitFor(std::chrono::milliseconds(1)));
}

TEST(SerialQueue, KeepsOrderPerProducerUnderConcurrentProducers)
{
    SerialQueue queue("test.serial");
    std::vector<std::pair<int, int>> seen; // touched only on the queue
    std::atomic<int> running { 0 };
    bool overlapped = false;
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < 500; ++i) {
                queue.async([&, p, i] {
                    if (running.fetch_add(1) != 0)
                        overlapped = true;
                    seen.emplace_back(p, i);
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (auto& t : producers)
        t.join();
    queue.waitUntilIdle();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), 2000u);
    int last[4] = { -1, -1, -1, -1 };
    for (auto [p, i] : seen) {
        EXPECT_EQ(i, last[p] + 1);
        last[p] = i;
    }
}

TEST(SerialQueue, CancelPendingDropsWaitingBlocksOnly)
{
    SerialQueue queue("test.cancel");
    Semaphore started(0), release(0);
    std::atomic<int> ran { 0 };
    queue.async([&] {
        started.signal();
        release.wait();
        ++ran;
    });
    started.wait();
    for (int i = 0; i < 10; ++i)
        queue.async([&] { ran += 100; });
    queue.cancelPending();
    release.signal();
    queue.waitUntilIdle();
    EXPECT_EQ(ran.load(), 1);
    int inside = 0;
    queue.sync([&] { queue.sync([&] { inside = 1; }); }); // sync from the queue runs inline
    EXPECT_EQ(inside, 1);
}

// A queue whose last reference goes with one of its own blocks cannot join its own thread: the
// thread finishes what is queued by itself, and nothing it touches afterwards may have gone with
// the queue (the sanitizer builds see such a use).
TEST(SerialQueue, AQueueReleasedFromItsOwnBlockFinishesWhatIsQueued)
{
    enum class Release { insideTheBlock, withTheBlock };
    for (int round = 0; round < 100; ++round) {
        const Release how = round % 2 ? Release::withTheBlock : Release::insideTheBlock;
        Semaphore gate(0), finished(0);
        std::atomic<int> ran { 0 };
        {
            auto queue = std::make_shared<SerialQueue>("test.self");
            // Held until the test has let go, so the queue's own block releases it.
            queue->async([&gate] { gate.wait(); });
            if (how == Release::insideTheBlock)
                queue->async([queue, &ran]() mutable {
                    ++ran;
                    queue.reset();
                });
            else
                queue->async([queue, &ran] { ++ran; }); // released as the block is let go of
            queue->async([&ran, &finished] {
                ++ran;
                finished.signal();
            });
        }
        gate.signal();
        finished.wait();
        EXPECT_EQ(ran.load(), 2) << "round " << round;
    }
}

TEST(SerialQueue, AQueueReleasedFromAnotherThreadWhileBusyFinishesWhatIsQueued)
{
    for (int round = 0; round < 100; ++round) {
        std::atomic<int> ran { 0 };
        auto queue = std::make_shared<SerialQueue>("test.other");
        for (int i = 0; i < 10; ++i)
            queue->async([&ran] { ++ran; });
        // Released from a block of another queue, and from a plain thread.
        if (round % 2) {
            SerialQueue other("test.releaser");
            other.async([queue = std::move(queue)]() mutable { queue.reset(); });
            other.waitUntilIdle();
        } else {
            std::thread([queue = std::move(queue)]() mutable { queue.reset(); }).join();
        }
        EXPECT_EQ(ran.load(), 10) << "round " << round;
    }
}
