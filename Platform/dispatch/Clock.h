#pragma once

namespace platform {

// Time as the program sees it. Everything that waits, paces or dates goes through the clock of
// `platform::services()`, so tests can advance time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale (arbitrary origin); never goes back.
    virtual double monotonic() const = 0;
    // Wall-clock time in seconds since 1970-01-01 00:00:00 UTC.
    virtual double wallTime() const = 0;
};

class SystemClock final : public Clock {
public:
    double monotonic() const override;
    double wallTime() const override;
};

// Seconds between 1970-01-01 and 2001-01-01 (the reference date of stored dates).
inline constexpr double secondsFrom1970To2001 = 978307200.0;

} // namespace platform
