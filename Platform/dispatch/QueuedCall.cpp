#include "Platform/dispatch/QueuedCall.h"

namespace platform {

std::recursive_mutex& queuedCallOrder()
{
    // Never destroyed: calls may still be posted while the process ends.
    static auto* order = new std::recursive_mutex;
    return *order;
}

} // namespace platform
