#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

// A named queue that runs its blocks one at a time, in the order given, on its own thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    // Runs what is queued, then joins the thread. Released from one of its own blocks, the queue
    // cannot wait for itself: its thread then finishes what is queued on its own and ends.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const;
    void async(std::function<void()> block);
    // Runs the block on the queue and waits for it; runs it inline when called from the queue.
    void sync(const std::function<void()>& block);
    // Drops the blocks that have not started yet; the running one finishes.
    void cancelPending();
    // Blocks until nothing is queued or running.
    void waitUntilIdle();
    bool isCurrent() const;

private:
    // What the thread touches. The thread holds it too, so it outlives the queue object when
    // the queue is released from its own thread.
    struct State;
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace platform
