#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace toolbelt {

// While false, timers record no start and log nothing.
extern std::atomic<bool> PerfTimer_On;

// Times steps of work and logs "<label> takes <seconds> seconds." (three decimals) to the
// system log. Times come from the clock of `platform::services()`.
class PerfTimer {
public:
    PerfTimer();

    void restart();
    // Logs the time since the start, then starts again.
    void continues(const std::string& label);
    // Logs the time since the start; the start stays.
    void finished(const std::string& label);

    std::optional<double> start; // monotonic seconds; absent when none was recorded

    // Where the lines go (the system log unless a test replaces it); empty restores that.
    static void setLogSink(std::function<void(const std::string&)> sink);

private:
    void log(const std::string& label) const;
};

} // namespace toolbelt
