#include "Platform/dispatch/SerialQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace platform {

struct SerialQueue::State {
    explicit State(std::string name)
        : name(std::move(name))
    {
    }

    const std::string name;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> blocks;
    bool running = false;
    bool stopping = false;
    // Set by the thread itself before it runs anything, so a block can ask at once.
    std::atomic<std::thread::id> threadId {};
};

SerialQueue::SerialQueue(std::string name)
    : state_(std::make_shared<State>(std::move(name)))
{
    thread_ = std::thread([state = state_] { run(state); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    if (isCurrent())
        thread_.detach(); // the thread keeps its own reference to the state
    else
        thread_.join();
}

const std::string& SerialQueue::name() const { return state_->name; }

void SerialQueue::async(std::function<void()> block)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->blocks.push_back(std::move(block));
    }
    state_->changed.notify_all();
}

void SerialQueue::sync(const std::function<void()>& block)
{
    if (isCurrent()) {
        block();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    async([&] {
        block();
        std::lock_guard lock(doneMutex);
        done = true;
        doneChanged.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
}

void SerialQueue::cancelPending()
{
    // The dropped blocks are let go of outside the lock: what they hold may queue more.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->blocks);
    }
    state_->changed.notify_all();
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->blocks.empty() && !state_->running; });
}

bool SerialQueue::isCurrent() const { return state_->threadId == std::this_thread::get_id(); }

void SerialQueue::run(const std::shared_ptr<State>& state)
{
    state->threadId = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return state->stopping || !state->blocks.empty(); });
        if (state->blocks.empty())
            return; // stopping and drained
        auto block = std::move(state->blocks.front());
        state->blocks.pop_front();
        state->running = true;
        lock.unlock();
        block();
        // What the block captured goes before the lock is taken again: it may release the
        // queue itself, or queue more work.
        block = nullptr;
        lock.lock();
        state->running = false;
        state->changed.notify_all();
    }
}

} // namespace platform
