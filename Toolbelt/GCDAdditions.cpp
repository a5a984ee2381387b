#include "Toolbelt/GCDAdditions.h"

#include "Platform/Services.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>

namespace toolbelt {

namespace {

    // The delay as the scheduler counts it: taken to nanoseconds in single precision and
    // truncated, so 60 s becomes 60.000002048 s. Absent for a delay that never comes due
    // (infinite or beyond the nanosecond range); a NaN counts as no delay.
    std::optional<double> deadlineSeconds(float delay)
    {
        if (std::isnan(delay))
            return 0.0;
        const float nanoseconds = delay * 1'000'000'000.0f;
        constexpr float limit = 9.2233720368547758e18f; // 2^63
        if (nanoseconds >= limit)
            return std::nullopt;
        if (nanoseconds < -limit)
            return 0.0;
        return double(static_cast<std::int64_t>(nanoseconds)) / 1'000'000'000.0;
    }

    // Hands the operation to the main queue at the deadline; a cancelled one is dropped there,
    // any other is started on a later turn of the main loop.
    void deliver(const std::shared_ptr<platform::Operation>& operation, float delay)
    {
        const auto seconds = deadlineSeconds(delay);
        if (!seconds)
            return;
        auto mainQueue = platform::services().mainQueue;
        // The task sits in the queue, so it holds the queue only weakly.
        std::weak_ptr<platform::MainQueue> weakQueue = mainQueue;
        mainQueue->asyncAfter(*seconds, [operation, weakQueue] {
            if (operation->isCancelled())
                return;
            if (auto queue = weakQueue.lock())
                queue->async([operation] { operation->start(); });
        });
    }

    struct NamedOperations {
        std::mutex mutex;
        std::map<std::string, std::shared_ptr<BlockOperationWithTime>> namesAndBlocks;
    };

    NamedOperations& named()
    {
        static auto* table = new NamedOperations; // used until the process ends
        return *table;
    }

} // namespace

GCDAdditions::GCDAdditions()
    : dispatchSerialQueue("com.bluepine.GCDAdditions.dispatchSerialQueue")
{
}

GCDAdditions& GCDAdditions::shared()
{
    static auto* instance = new GCDAdditions; // its queue thread lives as long as the process
    return *instance;
}

void GCDAdditions::serially(Block block) { dispatchSerialQueue.async(std::move(block)); }

void GCDAdditions::onMain(Block block) { platform::services().mainQueue->async(std::move(block)); }

std::shared_ptr<platform::Operation> GCDAdditions::performBlockAfterDelay(float delay, Block block)
{
    auto operation = platform::Operation::make([block = std::move(block)](platform::Operation&) {
        if (block)
            block();
    });
    deliver(operation, delay);
    return operation;
}

std::shared_ptr<platform::Operation> GCDAdditions::performBlockAfterTinyDelay(Block block)
{
    return performBlockAfterDelay(0.01f, std::move(block));
}

std::shared_ptr<BlockOperationWithTime> GCDAdditions::cancelPreviousThenPerformBlockWithName(
    const std::string& name, float delay, Block block)
{
    NamedOperations& table = named();
    bool runAtOnce = false;
    std::shared_ptr<BlockOperationWithTime> operation;
    {
        std::lock_guard lock(table.mutex);
        const auto found = table.namesAndBlocks.find(name);
        if (found != table.namesAndBlocks.end()) {
            const auto& previous = found->second;
            const double age = platform::services().clock->wallTime() - previous->addedAt;
            if (!(age > double(delay)))
                return previous; // still young (or the delay is not a number): ignored
            if (!previous->isFinished() && !previous->isExecuting()) {
                previous->cancel();
                runAtOnce = true;
            }
        }
        operation = BlockOperationWithTime::make(std::move(block));
        table.namesAndBlocks[name] = operation;
    }
    if (runAtOnce)
        operation->start(); // runs the block here, once; nothing is scheduled for later
    else
        deliver(operation, delay);
    return operation;
}

void GCDAdditions::cancelBlockWithName(const std::string& name)
{
    NamedOperations& table = named();
    std::lock_guard lock(table.mutex);
    const auto found = table.namesAndBlocks.find(name);
    if (found == table.namesAndBlocks.end())
        return;
    found->second->cancel();
    table.namesAndBlocks.erase(found);
}

} // namespace toolbelt
