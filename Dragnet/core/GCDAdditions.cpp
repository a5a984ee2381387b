#include "Dragnet/core/GCDAdditions.h"

#include "Platform/Services.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

namespace trawler {

namespace {

    // A key stays in the table until its owner forgets it: call-site keys for the whole run,
    // the keys made for one window, field or list until that object goes.
    struct KeyedOperations {
        std::mutex lock;
        std::unordered_map<std::string, std::shared_ptr<platform::Operation>> keysAndOperations;
    };

    KeyedOperations& keyed()
    {
        static KeyedOperations* const table = new KeyedOperations();
        return *table;
    }

    void cancelIfPending(const std::shared_ptr<platform::Operation>& operation)
    {
        // One that is running (or done) is never interrupted.
        if (operation && !operation->isFinished() && !operation->isExecuting())
            operation->cancel();
    }

} // namespace

double GCDAdditions::sanitizedDelay(double seconds)
{
    // Whole nanoseconds must fit a signed 64-bit count.
    constexpr double longest = 9.2e9;
    if (!(seconds > 0)) // also NaN
        return 0;
    if (seconds > longest)
        return longest;
    return std::trunc(seconds * 1e9) / 1e9;
}

std::shared_ptr<platform::Operation> GCDAdditions::perform(double afterDelay, Block block)
{
    auto operation
        = platform::Operation::make([block = std::move(block)](platform::Operation&) { block(); });
    const std::shared_ptr<platform::MainQueue> mainQueue = platform::services().mainQueue;
    // At the deadline the operation joins the main queue and starts on a later turn; a cancel in
    // either wait keeps its block from running.
    // The waiting block names the queue weakly: the queue holds the block until the deadline,
    // and a block holding the queue would keep both alive for ever if the deadline never came.
    const std::weak_ptr<platform::MainQueue> weakQueue = mainQueue;
    mainQueue->asyncAfter(sanitizedDelay(afterDelay), [weakQueue, operation] {
        if (operation->isCancelled())
            return;
        if (const auto queue = weakQueue.lock())
            queue->async([operation] { operation->start(); });
    });
    return operation;
}

std::shared_ptr<platform::Operation> GCDAdditions::cancelPreviousThenPerform(
    const std::string& key, double afterDelay, Block block)
{
    KeyedOperations& table = keyed();
    // Held across cancel, schedule and store, so two requests for one key cannot both stay
    // pending. `perform` takes no lock of its own.
    const std::lock_guard guard(table.lock);
    auto& entry = table.keysAndOperations[key];
    cancelIfPending(entry);
    entry = perform(afterDelay, std::move(block));
    return entry;
}

std::shared_ptr<platform::Operation> GCDAdditions::cancelPreviousThenPerform(
    double afterDelay, Block block, toolbelt::SourceLocation where)
{
    return cancelPreviousThenPerform(callSiteKey(where), afterDelay, std::move(block));
}

void GCDAdditions::cancelOperation(const std::string& key)
{
    KeyedOperations& table = keyed();
    const std::lock_guard guard(table.lock);
    if (const auto found = table.keysAndOperations.find(key);
        found != table.keysAndOperations.end())
        cancelIfPending(found->second);
}

void GCDAdditions::forgetKey(const std::string& key)
{
    std::shared_ptr<platform::Operation> forgotten;
    KeyedOperations& table = keyed();
    {
        const std::lock_guard guard(table.lock);
        if (const auto found = table.keysAndOperations.find(key);
            found != table.keysAndOperations.end()) {
            forgotten = std::move(found->second);
            table.keysAndOperations.erase(found);
        }
    }
    // The operation's block may hold what its owner holds: it is let go outside the lock.
    forgotten.reset();
}

std::shared_ptr<platform::Operation> GCDAdditions::operationForKey(const std::string& key)
{
    KeyedOperations& table = keyed();
    const std::lock_guard guard(table.lock);
    if (const auto entry = table.keysAndOperations.find(key);
        entry != table.keysAndOperations.end())
        return entry->second;
    return nullptr;
}

std::string GCDAdditions::callSiteKey(toolbelt::SourceLocation where)
{
    return std::string(where.file_name()) + ':' + std::to_string(where.line());
}

} // namespace trawler
