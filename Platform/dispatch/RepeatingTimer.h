#pragma once

#include <functional>
#include <memory>

namespace platform {

class MainQueue;

// A timer that runs its block on the main thread every interval until it is invalidated or
// destroyed. It rides on the main queue of `services()` (taken when it is made), so a fake clock
// drives it in tests. Main thread only.
class RepeatingTimer {
public:
    RepeatingTimer(double interval, std::function<void()> block);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    // No further runs; a run already under way finishes.
    void invalidate();
    bool isValid() const;

private:
    struct State;
    static void scheduleNext(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state;
};

} // namespace platform
