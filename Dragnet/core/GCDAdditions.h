#pragma once

#include "Platform/dispatch/Operation.h"

#include "Toolbelt/SourceLocation.h"
#include <functional>
#include <memory>
#include <string>

namespace trawler {

// The application's one way of running work later: plain cancellable delays, and keyed
// debounces in which each request cancels the still-pending one of its key, so that a burst runs
// the last block once, one delay after the last request. Every block runs on the main thread,
// on a later turn of the main loop, never inside the call that scheduled it.
class GCDAdditions {
public:
    GCDAdditions() = delete;

    using Block = std::function<void()>;

    // Schedules the block; the returned operation may be cancelled until it starts.
    static std::shared_ptr<platform::Operation> perform(double afterDelay, Block block);

    // Cancels the key's pending operation (one already running is left to finish), schedules the
    // block and records it under the key.
    static std::shared_ptr<platform::Operation> cancelPreviousThenPerform(
        const std::string& key, double afterDelay, Block block);

    // The same, keyed by the calling line: each call site is its own debounce channel.
    static std::shared_ptr<platform::Operation> cancelPreviousThenPerform(double afterDelay,
        Block block, toolbelt::SourceLocation where = toolbelt::SourceLocation::current());

    // Cancels the key's pending operation, if any; schedules nothing and adds no entry.
    static void cancelOperation(const std::string& key);

    // Removes the key's entry, for a key made for one object (a window, a field, a list) when
    // that object goes. An operation still pending under the key is not cancelled by this: it
    // runs as scheduled unless `cancelOperation` came first.
    static void forgetKey(const std::string& key);

    // The operation last scheduled under the key (whatever its state), or nothing when the key
    // was never scheduled.
    static std::shared_ptr<platform::Operation> operationForKey(const std::string& key);

    // The key of a call site: the source file as the build recorded it, ":", the line.
    static std::string callSiteKey(
        toolbelt::SourceLocation where = toolbelt::SourceLocation::current());

    // Callers pass constants between 0.01 s and 900 s; anything else is brought into range.
    static double sanitizedDelay(double seconds);
};

} // namespace trawler
