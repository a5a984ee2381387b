#pragma once

#include "Platform/dispatch/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// One unit of work with the states ready -> executing -> finished. Cancelling before the start
// keeps the block from running at all; cancelling later only sets the flag the block may poll.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    explicit Operation(std::function<void(Operation&)> block);

    static std::shared_ptr<Operation> make(std::function<void(Operation&)> block)
    {
        return std::make_shared<Operation>(std::move(block));
    }

    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool isExecuting() const { return state_ == State::executing; }
    bool isFinished() const { return state_ == State::finished; }

    // Runs the block unless cancelled; the operation is finished afterwards either way.
    void start();

private:
    enum class State { ready, executing, finished };
    std::function<void(Operation&)> block_;
    std::atomic<bool> cancelled_ { false };
    std::atomic<State> state_ { State::ready };
};

// A queue of operations. Width 1 (the only width the program uses) runs them one at a time in
// order on the queue's thread.
class OperationQueue {
public:
    explicit OperationQueue(std::string name);
    ~OperationQueue();

    std::shared_ptr<Operation> addOperation(std::function<void(Operation&)> block);
    void addOperation(std::shared_ptr<Operation> operation);
    // Cancels every operation added so far that has not finished.
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    std::size_t operationCount() const;
    const std::string& name() const { return queue_.name(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<Operation>> operations_;
    SerialQueue queue_;
};

} // namespace platform
