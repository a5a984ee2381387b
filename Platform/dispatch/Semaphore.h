#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// A counting semaphore with a signed count. Unlike std::counting_semaphore, giving back more
// than was taken is defined: the count simply rises above its start value.
class Semaphore {
public:
    explicit Semaphore(long count = 0)
        : count_(count)
    {
    }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes one token, blocking while none is there.
    void wait();
    // Takes one token, waiting at most `timeout`; false when none came in time.
    bool waitFor(std::chrono::duration<double> timeout);
    // Takes one token only when one is there now.
    bool tryWait();
    // Gives one token back and wakes one waiter.
    void signal();
    long count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable available_;
    long count_;
};

} // namespace platform
