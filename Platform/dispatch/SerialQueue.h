#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// A named queue that runs its blocks one at a time, in the order given, on its own thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue(); // runs what is queued, then joins the thread
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return name_; }
    void async(std::function<void()> block);
    // Runs the block on the queue and waits for it; runs it inline when called from the queue.
    void sync(const std::function<void()>& block);
    // Drops the blocks that have not started yet; the running one finishes.
    void cancelPending();
    // Blocks until nothing is queued or running.
    void waitUntilIdle();
    bool isCurrent() const;

private:
    void run();

    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> blocks_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace platform
