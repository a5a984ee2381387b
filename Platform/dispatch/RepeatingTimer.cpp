#include "Platform/dispatch/RepeatingTimer.h"

#include "Platform/Services.h"

#include <algorithm>
#include <utility>

namespace platform {

struct RepeatingTimer::State {
    double interval = 0;
    std::function<void()> block;
    std::shared_ptr<MainQueue> mainQueue;
    bool valid = true;
};

RepeatingTimer::RepeatingTimer(double interval, std::function<void()> block)
    : state(std::make_shared<State>())
{
    // A zero or negative interval would spin the main loop.
    state->interval = std::max(interval, 0.001);
    state->block = std::move(block);
    state->mainQueue = services().mainQueue;
    scheduleNext(state);
}

RepeatingTimer::~RepeatingTimer() { invalidate(); }

void RepeatingTimer::invalidate()
{
    state->valid = false;
    // The block may hold what its owner is tearing down; let it go now, not at the next turn.
    state->block = nullptr;
}

bool RepeatingTimer::isValid() const { return state->valid; }

void RepeatingTimer::scheduleNext(const std::shared_ptr<State>& state)
{
    std::weak_ptr<State> weak = state;
    state->mainQueue->asyncAfter(state->interval, [weak] {
        const std::shared_ptr<State> current = weak.lock();
        if (!current || !current->valid)
            return;
        // Copied: the block may invalidate the timer, which drops the stored one.
        const std::function<void()> block = current->block;
        block();
        if (current->valid)
            scheduleNext(current);
    });
}

} // namespace platform
