// The walkers' thread priority: a thread that lowers itself runs below the thread that started
// it, takes the threads it starts along, and leaves its starter (and so the process) as it was,
// whatever nice value the tests were started at.
#include "Platform/dispatch/BackgroundPriority.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Nothing runs below nice 19: started there, the test thread is raised for the check, which only
// a privileged process may do, and put back afterwards.
class RoomBelow {
public:
    RoomBelow()
        : started_(platform::currentThreadNiceValue())
    {
        if (started_ < 19) {
            ready_ = true;
            return;
        }
        ready_ = ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), 0) == 0;
        if (!ready_)
            error_ = std::strerror(errno);
    }
    ~RoomBelow()
    {
        if (platform::currentThreadNiceValue() != started_)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), started_);
    }
    RoomBelow(const RoomBelow&) = delete;
    RoomBelow& operator=(const RoomBelow&) = delete;

    bool ready() const { return ready_; }
    int started() const { return started_; }
    const std::string& error() const { return error_; }

private:
    int started_;
    bool ready_ = false;
    std::string error_;
};

TEST(BackgroundPriority, AWalkersThreadRunsBelowItsStarterAndItsHelpersWithIt)
{
    // The process's nice value is its main thread's, which is the test's.
    ASSERT_EQ(threadId(), ::getpid()) << "the check needs the test on the main thread";
    const RoomBelow room;
    if (!room.ready())
        GTEST_SKIP() << "could not check: the tests run at nice " << room.started()
                     << ", below which no thread can run, and may not raise one (" << room.error()
                     << ")";
    const int before = platform::currentThreadNiceValue();
    ASSERT_LT(before, 19);
    int walker = before;
    int helper = before;
    std::thread([&] {
        platform::lowerCurrentThreadPriority();
        walker = platform::currentThreadNiceValue();
        // Threads a walker starts for its walk run where it runs.
        std::thread([&] { helper = platform::currentThreadNiceValue(); }).join();
    }).join();
    EXPECT_GT(walker, before) << "the walker's thread runs below the thread that started it";
    EXPECT_EQ(helper, walker);
    EXPECT_EQ(platform::currentThreadNiceValue(), before)
        << "the starting thread, and so the process, keep their own";
}

} // namespace
