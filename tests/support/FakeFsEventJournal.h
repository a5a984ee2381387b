#pragma once

#include "Platform/fs/FsEventJournal.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// A journal whose replays the test scripts: each replay records the id it was asked to start
// from, delivers the batches queued with `deliverOnNextReplay`, and returns `nextEndId`. With
// `holdReplays(true)` a replay waits inside until `releaseReplays()` (a condition variable, not
// a timer), so a test can look at the engine while a replay is running. No wait is endless: one
// that outlasts `deadline` fails the test with what it waited for, instead of hanging until the
// test runner's timeout ends it without a word.
class FakeFsEventJournal final : public platform::FsEventJournal {
public:
    static constexpr std::chrono::seconds deadline { 30 };

    void deliverOnNextReplay(std::vector<std::vector<std::string>> batches)
    {
        std::lock_guard lock(mutex_);
        scripted_.push_back(std::move(batches));
    }
    void setNextEndId(std::uint64_t id)
    {
        std::lock_guard lock(mutex_);
        nextEndId_ = id;
    }
    void holdReplays(bool hold)
    {
        std::lock_guard lock(mutex_);
        hold_ = hold;
    }
    void releaseReplays()
    {
        std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    // Blocks until `count` replays have begun; false (and a failed expectation) when they have
    // not by the deadline.
    [[nodiscard]] bool waitForReplays(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, deadline, [&] { return startIds_.size() >= count; }))
            return true;
        ADD_FAILURE() << "waited " << deadline.count() << " s for replay " << count << ", "
                      << startIds_.size() << " began";
        return false;
    }

    std::vector<std::uint64_t> replayStartIds() const
    {
        std::lock_guard lock(mutex_);
        return startIds_;
    }
    double lastWindow() const
    {
        std::lock_guard lock(mutex_);
        return window_;
    }
    double lastLatency() const
    {
        std::lock_guard lock(mutex_);
        return latency_;
    }

    std::uint64_t replay(
        std::uint64_t sinceId, double window, double latency, const Callback& callback) override
    {
        std::vector<std::vector<std::string>> batches;
        std::uint64_t endId;
        {
            std::unique_lock lock(mutex_);
            startIds_.push_back(sinceId);
            window_ = window;
            latency_ = latency;
            changed_.notify_all();
            if (!changed_.wait_for(lock, deadline, [&] { return !hold_ || stopped_; }))
                ADD_FAILURE() << "a replay was held for " << deadline.count()
                              << " s: neither released nor stopped";
            if (!scripted_.empty()) {
                batches = std::move(scripted_.front());
                scripted_.pop_front();
            }
            endId = nextEndId_;
        }
        for (const auto& batch : batches)
            callback(batch);
        return endId;
    }
    void stopReplays() override
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        ++stopCount_;
        changed_.notify_all();
    }
    void allowReplays() override
    {
        std::lock_guard lock(mutex_);
        stopped_ = false;
    }
    int stopCount() const
    {
        std::lock_guard lock(mutex_);
        return stopCount_;
    }
    // Looks through its replay, as a journal that keeps paths does; remembers the folders.
    std::uint64_t changesBelow(std::uint64_t sinceId, const std::vector<std::string>& folders,
        const Callback& callback) override
    {
        {
            std::lock_guard lock(mutex_);
            askedBelow_.push_back(folders);
        }
        return FsEventJournal::changesBelow(sinceId, folders, callback);
    }
    // The folders of every `changesBelow`, in order.
    std::vector<std::vector<std::string>> askedBelow() const
    {
        std::lock_guard lock(mutex_);
        return askedBelow_;
    }
    std::uint64_t currentEventId() const override
    {
        std::lock_guard lock(mutex_);
        return nextEndId_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::vector<std::string>>> scripted_;
    std::vector<std::uint64_t> startIds_;
    std::vector<std::vector<std::string>> askedBelow_;
    std::uint64_t nextEndId_ = 0;
    double window_ = 0;
    double latency_ = 0;
    bool hold_ = false;
    bool stopped_ = false;
    int stopCount_ = 0;
};

} // namespace testsupport
