#include "Platform/dispatch/Semaphore.h"

namespace platform {

void Semaphore::wait()
{
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return count_ > 0; });
    --count_;
}

bool Semaphore::waitFor(std::chrono::duration<double> timeout)
{
    std::unique_lock lock(mutex_);
    if (!available_.wait_for(lock, timeout, [this] { return count_ > 0; }))
        return false;
    --count_;
    return true;
}

bool Semaphore::tryWait()
{
    std::lock_guard lock(mutex_);
    if (count_ <= 0)
        return false;
    --count_;
    return true;
}

void Semaphore::signal()
{
    // Wake under the lock: a waiter may destroy the semaphore as soon as wait() returns.
    std::lock_guard lock(mutex_);
    ++count_;
    available_.notify_one();
}

long Semaphore::count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

} // namespace platform
