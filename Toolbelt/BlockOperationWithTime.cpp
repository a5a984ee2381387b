/*
 * Wraps a block, which may be empty, as an operation and stamps it with the wall time at
 * construction.
 */
#include "Toolbelt/BlockOperationWithTime.h"

#include "Platform/Services.h"

namespace toolbelt {

BlockOperationWithTime::BlockOperationWithTime(std::function<void()> block)
    : Operation([block = std::move(block)](platform::Operation&) {
        if (block)
            block();
    })
    , addedAt(platform::services().clock->wallTime())
{
}

} // namespace toolbelt
