#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

// Threads that each run one piece of work and may outlive whoever started them (a search goes
// on after its window has let go of it), but not the process: every one is kept here until it
// has ended, and the application joins what is left before it exits.
class WorkerThreads {
public:
    WorkerThreads() = delete;

    // Runs the work on a new thread of its own.
    static void start(std::function<void()> work);
    // Waits up to `timeoutSeconds` for every work started so far to end and joins its thread.
    // False when some work was still running at the deadline; its thread is joined by a later
    // call, or left to the end of the process.
    static bool joinAll(double timeoutSeconds);
    // The works that have not ended yet.
    static std::size_t runningCount();
};

// Work run on a worker thread when asked, never twice at once. A request made while it runs is
// not dropped: the work runs once more after the current run, for all such requests together, so
// that what changed since the current run began is seen too.
class CoalescedWork {
public:
    explicit CoalescedWork(std::function<void()> work);
    void request();

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace platform
