#include "Platform/dispatch/WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using platform::WorkerThreads;

TEST(WorkerThreads, JoinAllWaitsForEveryWorkStartedSoFar)
{
    std::atomic<int> done { 0 };
    for (int i = 0; i < 20; ++i)
        WorkerThreads::start([&done] { ++done; });
    EXPECT_TRUE(WorkerThreads::joinAll(30));
    EXPECT_EQ(done.load(), 20);
    EXPECT_EQ(WorkerThreads::runningCount(), 0u);
}

TEST(WorkerThreads, AWorkStillRunningAtTheDeadlineIsJoinedLater)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    WorkerThreads::start([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return release; });
    });
    EXPECT_FALSE(WorkerThreads::joinAll(0.01));
    EXPECT_EQ(WorkerThreads::runningCount(), 1u);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    EXPECT_TRUE(WorkerThreads::joinAll(30));
    EXPECT_EQ(WorkerThreads::runningCount(), 0u);
}

TEST(WorkerThreads, WorkMayStartMoreWork)
{
    std::atomic<int> done { 0 };
    WorkerThreads::start([&done] {
        WorkerThreads::start([&done] { ++done; });
        ++done;
    });
    // The inner work may start after the first wait: wait until both have run.
    while (done.load() < 2)
        WorkerThreads::joinAll(30);
    EXPECT_TRUE(WorkerThreads::joinAll(30));
    EXPECT_EQ(done.load(), 2);
}

// A request made while the work runs is not lost: the work runs once more after it, however many
// such requests came, and never twice at once.
TEST(CoalescedWork, RequestsMadeWhileItRunsMakeItRunOnceMoreAfter)
{
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int running = 0;
    int mostAtOnce = 0;
    bool release = false;
    platform::CoalescedWork work([&] {
        std::unique_lock lock(mutex);
        ++started;
        mostAtOnce = std::max(mostAtOnce, ++running);
        changed.notify_all();
        // The first run waits until the test has asked again meanwhile.
        changed.wait(lock, [&] { return release; });
        --running;
    });
    work.request();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started == 1; });
    }
    for (int i = 0; i < 3; ++i)
        work.request();
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    EXPECT_TRUE(WorkerThreads::joinAll(30));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(mostAtOnce, 1);

    // Asked again once it has ended, it runs again.
    work.request();
    EXPECT_TRUE(WorkerThreads::joinAll(30));
    EXPECT_EQ(started, 3);
}
