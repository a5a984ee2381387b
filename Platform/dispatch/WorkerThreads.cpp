/*
 * Runs work on threads tracked in one process-wide registry, and merges repeated requests for the
 * same job. A thread cannot join itself, so it only marks its entry done under the registry's
 * mutex; a later start() or joinAll() joins and erases it. CoalescedWork builds on this, starting
 * a thread only when none is running for it.
 */
#include "Platform/dispatch/WorkerThreads.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

    struct Worker {
        std::thread thread;
        bool done = false;
    };

    struct Registry {
        std::mutex mutex;
        std::condition_variable ended;
        // A list, because each running thread keeps a reference to its entry, which must stay
        // valid while others are added and erased.
        std::list<Worker> workers;

        // Under `mutex`: joins the threads whose work has ended (they are at most returning).
        void reapEnded()
        {
            for (auto it = workers.begin(); it != workers.end();) {
                if (it->done) {
                    it->thread.join();
                    it = workers.erase(it);
                } else {
                    ++it;
                }
            }
        }
    };

    // Never destroyed: a thread still running at exit must not find its registry gone.
    Registry& registry()
    {
        static Registry* made = new Registry;
        return *made;
    }

} // namespace

void WorkerThreads::start(std::function<void()> work)
{
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.reapEnded();
    Worker& worker = shared.workers.emplace_back();
    // Assigned under the mutex: even work that ends at once cannot mark itself done, and so be
    // joined, before the handle is stored.
    worker.thread = std::thread([&shared, &worker, work = std::move(work)]() mutable {
        work();
        // Released before the mutex is taken, since destroying a capture may call start(), which
        // locks the same mutex.
        work = nullptr;
        std::lock_guard ending(shared.mutex);
        worker.done = true;
        shared.ended.notify_all();
    });
}

bool WorkerThreads::joinAll(double timeoutSeconds)
{
    Registry& shared = registry();
    std::unique_lock lock(shared.mutex);
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(timeoutSeconds));
    // Waiting gives up the mutex, so workers can mark themselves done; the fixed deadline keeps
    // repeated wake-ups from extending the timeout.
    const bool allEnded = shared.ended.wait_until(lock, deadline, [&] {
        for (const Worker& worker : shared.workers)
            if (!worker.done)
                return false;
        return true;
    });
    // Threads still running stay listed: they mark themselves done in their entry.
    shared.reapEnded();
    return allEnded;
}

std::size_t WorkerThreads::runningCount()
{
    Registry& shared = registry();
    std::lock_guard lock(shared.mutex);
    std::size_t running = 0;
    for (const Worker& worker : shared.workers)
        running += worker.done ? 0 : 1;
    return running;
}

struct CoalescedWork::State {
    std::function<void()> work;
    std::mutex mutex;
    bool running = false;
    // A flag, not a count: five requests during one run lead to a single further run.
    bool again = false;
};

CoalescedWork::CoalescedWork(std::function<void()> work)
    : state(std::make_shared<State>())
{
    state->work = std::move(work);
}

void CoalescedWork::request()
{
    {
        std::lock_guard lock(state->mutex);
        if (state->running) {
            state->again = true;
            return;
        }
        state->running = true;
    }
    // The thread holds the state: the work may outlive whoever asked for it.
    WorkerThreads::start([state = state] {
        for (;;) {
            state->work();
            // Checking `again` and clearing `running` under one lock means a request is either
            // picked up by this loop or starts a new thread.
            std::lock_guard lock(state->mutex);
            if (!state->again) {
                state->running = false;
                return;
            }
            state->again = false;
        }
    });
}

} // namespace platform
