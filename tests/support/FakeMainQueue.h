#pragma once

#include "FakeClock.h"
#include "Platform/dispatch/MainQueue.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace testsupport {

// A main queue on a fake clock: blocks wait until the test runs them with `runUntilIdle()` or
// moves time with `advance()`. The thread that made it counts as the main thread.
class FakeMainQueue final : public platform::MainQueue {
public:
    explicit FakeMainQueue(std::shared_ptr<FakeClock> clock)
        : clock_(std::move(clock))
        , mainThread_(std::this_thread::get_id())
    {
    }

    void async(std::function<void()> block) override { asyncAfter(0, std::move(block)); }
    void asyncAfter(double seconds, std::function<void()> block) override
    {
        std::lock_guard lock(mutex_);
        const double due = clock_->monotonic() + (seconds > 0 ? seconds : 0);
        blocks_.emplace(std::make_pair(due, next_++), std::move(block));
    }
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

    // Runs every block that is due now (also those that due blocks add for now).
    void runUntilIdle() { runDue(clock_->monotonic()); }

    // Moves the clock forward step by step, running each block at its due time.
    void advance(double seconds)
    {
        const double end = clock_->monotonic() + seconds;
        for (;;) {
            runDue(clock_->monotonic());
            double nextDue;
            {
                std::lock_guard lock(mutex_);
                if (blocks_.empty() || blocks_.begin()->first.first > end)
                    break;
                nextDue = blocks_.begin()->first.first;
            }
            if (nextDue > clock_->monotonic())
                clock_->advance(nextDue - clock_->monotonic());
        }
        if (end > clock_->monotonic())
            clock_->advance(end - clock_->monotonic());
        runDue(clock_->monotonic());
    }

    std::size_t pendingCount() const
    {
        std::lock_guard lock(mutex_);
        return blocks_.size();
    }

private:
    void runDue(double now)
    {
        for (;;) {
            std::function<void()> block;
            {
                std::lock_guard lock(mutex_);
                if (blocks_.empty() || blocks_.begin()->first.first > now)
                    return;
                block = std::move(blocks_.begin()->second);
                blocks_.erase(blocks_.begin());
            }
            block();
        }
    }

    std::shared_ptr<FakeClock> clock_;
    std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::map<std::pair<double, unsigned long>, std::function<void()>> blocks_;
    unsigned long next_ = 0;
};

} // namespace testsupport
