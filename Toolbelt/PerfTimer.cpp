/*
 * Measures steps of work on a monotonic clock and writes one line for each. The switch is read at
 * every call, so a timer made while it was off stays silent until restart() or continues() records
 * a start.
 */
#include "Toolbelt/PerfTimer.h"

#include "Platform/Services.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace toolbelt {

std::atomic<bool> PerfTimer_On { true };

namespace {

    double now() { return platform::services().clock->monotonic(); }

    struct Sink {
        std::mutex mutex;
        std::function<void(const std::string&)> write;
    };

    Sink& sink()
    {
        static Sink current;
        return current;
    }

} // namespace

PerfTimer::PerfTimer()
{
    if (PerfTimer_On)
        start = now();
}

void PerfTimer::restart()
{
    if (PerfTimer_On)
        start = now();
}

void PerfTimer::continues(const std::string& label)
{
    if (!PerfTimer_On)
        return;
    // Logging first keeps the time spent writing the line out of the next step.
    log(label);
    start = now();
}

void PerfTimer::finished(const std::string& label)
{
    if (PerfTimer_On)
        log(label);
}

void PerfTimer::setLogSink(std::function<void(const std::string&)> write)
{
    std::lock_guard lock(sink().mutex);
    sink().write = std::move(write);
}

void PerfTimer::log(const std::string& label) const
{
    if (!start)
        return;
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.3f", now() - *start);
    const std::string line = label + " takes " + seconds + " seconds.";
    // The lock is held while the sink runs, so a sink must not log through a timer or call
    // setLogSink().
    std::lock_guard lock(sink().mutex);
    if (sink().write)
        sink().write(line);
    else
        syslog(LOG_USER | LOG_NOTICE, "%s", line.c_str()); // the label is a value, never a format
}

} // namespace toolbelt
