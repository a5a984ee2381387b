#include "Platform/dispatch/WorkerThreads.h"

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
