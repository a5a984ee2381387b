/*
 * Reads the standard steady and system clocks as fractional seconds, the first for intervals, the
 * second for dates.
 */
#include "Platform/dispatch/Clock.h"

#include <chrono>

namespace platform {

double SystemClock::monotonic() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wallTime() const
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace platform
