#include "Platform/dispatch/SerialQueue.h"

#include <pthread.h>

namespace platform {

SerialQueue::SerialQueue(std::string name)
    : name_(std::move(name))
{
    thread_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void SerialQueue::async(std::function<void()> block)
{
    {
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
    }
    changed_.notify_all();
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
    std::lock_guard lock(mutex_);
    blocks_.clear();
    changed_.notify_all();
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return blocks_.empty() && !running_; });
}

bool SerialQueue::isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

void SerialQueue::run()
{
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
        if (blocks_.empty())
            return; // stopping and drained
        auto block = std::move(blocks_.front());
        blocks_.pop_front();
        running_ = true;
        lock.unlock();
        block();
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

} // namespace platform
