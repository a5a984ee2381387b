/*
 * Reads the flag by taking the token and giving it back.
 */
#include "Toolbelt/DispatchSemaphore.h"

namespace toolbelt {

bool DispatchSemaphore::isSet()
{
    if (!tryWait())
        return true;
    signal();
    return false;
}

} // namespace toolbelt
