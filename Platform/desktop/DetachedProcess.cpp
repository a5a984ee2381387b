#include "Platform/desktop/DetachedProcess.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {
    // Through the system calls themselves: the C library's wrappers are recent (and Debian 12's
    // header lacks C linkage).
    int openProcess(pid_t processId)
    {
        return static_cast<int>(::syscall(SYS_pidfd_open, processId, 0U));
    }

    bool signalProcess(int descriptor, int signal)
    {
        return ::syscall(SYS_pidfd_send_signal, descriptor, signal, nullptr, 0U) == 0;
    }
} // namespace

std::unique_ptr<DetachedProcess> DetachedProcess::start(const QString& program,
    const QStringList& arguments, const QString& workingDirectory, QString& error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    qint64 processId = 0;
    if (!process.startDetached(&processId)) {
        error = process.errorString();
        return nullptr;
    }
    // Taken at once: the id names this process until it ends and is reaped. One that ended
    // already (ESRCH) is held as ended.
    const int descriptor = processId > 0 ? openProcess(static_cast<pid_t>(processId)) : -1;
    return std::unique_ptr<DetachedProcess>(new DetachedProcess(processId, descriptor));
}

DetachedProcess::DetachedProcess(qint64 processId, int descriptor)
    : processId_(processId)
    , descriptor_(descriptor)
{
}

DetachedProcess::~DetachedProcess()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool DetachedProcess::waitForEnd(int milliseconds) const
{
    if (descriptor_ < 0)
        return true;
    // The descriptor becomes readable when the process ends.
    pollfd watched { descriptor_, POLLIN, 0 };
    int ready;
    do
        ready = ::poll(&watched, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    return ready != 0;
}

bool DetachedProcess::isRunning() const { return !waitForEnd(0); }

bool DetachedProcess::terminate()
{
    if (!isRunning())
        return false;
    return signalProcess(descriptor_, SIGTERM);
}

} // namespace platform
