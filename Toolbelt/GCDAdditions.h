#pragma once

#include "Platform/dispatch/Operation.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Toolbelt/BlockOperationWithTime.h"

#include <functional>
#include <memory>
#include <string>

namespace toolbelt {

// Small scheduling services on the main queue and clock of `platform::services()`: delayed
// blocks as cancellable operations, a throttle by name, main-thread hand-off, and a private
// serial queue per instance. Delays are single-precision seconds.
class GCDAdditions {
public:
    using Block = std::function<void()>;

    GCDAdditions();
    // The shared instance, made on first use and kept for the whole process.
    static GCDAdditions& shared();

    // Runs the block on this instance's serial queue, after the blocks given before it.
    void serially(Block block);
    // Runs the block on the main thread on a later turn, never inside the call.
    static void onMain(Block block);

    // Runs the block on the main thread once the delay has passed, unless the returned
    // operation is cancelled first. Never runs inside the call, even with a delay of 0.
    static std::shared_ptr<platform::Operation> performBlockAfterDelay(float delay, Block block);
    static std::shared_ptr<platform::Operation> performBlockAfterTinyDelay(Block block);

    // A throttle by name (main thread): while the operation last scheduled under the name is
    // no older than the delay, the request is ignored and that operation is returned. Otherwise
    // the block is scheduled after the delay under the name, except that a previous operation
    // that is overdue and has not started is cancelled and the block runs at once instead
    // (once, not again after the delay).
    static std::shared_ptr<BlockOperationWithTime> cancelPreviousThenPerformBlockWithName(
        const std::string& name, float delay, Block block);
    // Cancels the operation under the name, whatever its state, and forgets the name.
    static void cancelBlockWithName(const std::string& name);

private:
    platform::SerialQueue dispatchSerialQueue;
};

} // namespace toolbelt
