#include "Platform/dispatch/QueuedCall.h"

namespace platform {

#ifdef TRAWLER_THREAD_SANITIZER
std::recursive_mutex& QueuedCallOrder::lock()
{
    // Never destroyed: calls may still be posted while the process ends.
    static auto* order = new std::recursive_mutex;
    return *order;
}
#endif

} // namespace platform
