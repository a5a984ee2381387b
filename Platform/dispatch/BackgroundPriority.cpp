#include "Platform/dispatch/BackgroundPriority.h"

#include "Platform/dispatch/WorkerThreads.h"

#include <algorithm>
#include <cerrno>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {
    // How far below the process a walker runs: far enough that a waking GUI thread preempts it,
    // not so far that other programs' work starves a search (which SCHED_IDLE would allow).
    constexpr int walkerNiceOffset = 10;

    pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }
}

void lowerCurrentThreadPriority()
{
    errno = 0;
    const int process = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (process == -1 && errno != 0)
        return;
    const int wanted = std::min(19, process + walkerNiceOffset);
    if (currentThreadNiceValue() >= wanted)
        return;
    // On Linux a nice value belongs to a thread when set through its thread id.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()), wanted);
}

int currentThreadNiceValue()
{
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()));
    return value == -1 && errno != 0 ? 0 : value;
}

void keepAllocatorThresholdsFixed()
{
    // Setting one threshold ends glibc's adjusting of them all; 128 KiB is its default.
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

void returnFreedMemoryToSystem()
{
    // One trim at a time; memory freed while one runs is handed back by the one after it. Never
    // destroyed: a walk's thread may still ask while the process exits.
    static auto* const trim = new CoalescedWork([] { ::malloc_trim(0); });
    trim->request();
}

} // namespace platform
