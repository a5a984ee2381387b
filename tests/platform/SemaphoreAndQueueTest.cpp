#include "Platform/dispatch/Semaphore.h"
#include "Platform/dispatch/SerialQueue.h"

#include <atomic>
#include <gtest/gtest.h>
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
