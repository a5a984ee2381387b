/*
 * Wraps a block so that it runs at most once and can be cancelled, and feeds such operations to a
 * SerialQueue. The OperationQueue lists them by weak reference for cancelling and counting, while
 * the closure posted to the SerialQueue keeps each one alive until it has run. On destruction the
 * operations are cancelled before the SerialQueue drains, so those still waiting pass through
 * without running their blocks.
 */
#include "Platform/dispatch/Operation.h"

#include <algorithm>

namespace platform {

Operation::Operation(std::function<void(Operation&)> block)
    : block_(std::move(block))
{
}

void Operation::start()
{
    // The atomic exchange lets a single caller through, even when two threads start the operation
    // together.
    State expected = State::ready;
    if (!state_.compare_exchange_strong(expected, State::executing))
        return; // already started once
    if (!cancelled_ && block_)
        block_(*this);
    block_ = nullptr; // drop what the block captured
    // Set last, so whoever sees the operation finished knows its captures are already released.
    state_ = State::finished;
}

OperationQueue::OperationQueue(std::string name)
    : queue_(std::move(name))
{
}

OperationQueue::~OperationQueue() { cancelAllOperations(); }

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void(Operation&)> block)
{
    auto operation = Operation::make(std::move(block));
    addOperation(operation);
    return operation;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    {
        std::lock_guard lock(mutex_);
        // Pruning at each addition keeps finished operations from piling up in the list.
        std::erase_if(operations_, [](const auto& weak) {
            auto op = weak.lock();
            return !op || op->isFinished();
        });
        operations_.push_back(operation);
    }
    queue_.async([operation] { operation->start(); });
}

void OperationQueue::cancelAllOperations()
{
    std::lock_guard lock(mutex_);
    for (const auto& weak : operations_) {
        if (auto op = weak.lock())
            op->cancel();
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished() { queue_.waitUntilIdle(); }

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(mutex_);
    return std::count_if(operations_.begin(), operations_.end(), [](const auto& weak) {
        auto op = weak.lock();
        return op && !op->isFinished();
    });
}

} // namespace platform
