/*
 * Keeps a monotonic and a wall time as two separate atomics: advance() moves both by the same
 * amount, while setWallTime() changes the wall time alone, so measured intervals stay as they
 * were.
 */
#pragma once

#include "Platform/dispatch/Clock.h"

#include <atomic>

namespace testsupport {

// A clock that moves only when a test advances it.
class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(double wallStart = 1.7e9)
        : wall_(wallStart)
    {
    }
    double monotonic() const override { return mono_.load(); }
    double wallTime() const override { return wall_.load(); }
    void advance(double seconds)
    {
        mono_ = mono_.load() + seconds;
        wall_ = wall_.load() + seconds;
    }
    void setWallTime(double seconds) { wall_ = seconds; }

private:
    std::atomic<double> mono_ { 1000.0 };
    std::atomic<double> wall_;
};

} // namespace testsupport
