#include "Platform/desktop/DetachedLaunch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
    // Only async-signal-safe calls between fork and exec: the caller has other threads.
    [[noreturn]] void failInChild(int reportFd)
    {
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(reportFd, &error, sizeof error);
        ::_exit(127);
    }
} // namespace

bool launchDetached(
    const QList<QByteArray>& argv, const QByteArray& workingDirectory, QString& error)
{
    if (argv.isEmpty() || argv.constFirst().isEmpty()) {
        error = QStringLiteral("No program to start.");
        return false;
    }
    // Everything the child needs is made before the fork.
    std::vector<char*> arguments;
    for (const QByteArray& argument : argv)
        arguments.push_back(const_cast<char*>(argument.constData()));
    arguments.push_back(nullptr);
    const QByteArray directory = workingDirectory.isEmpty() ? QByteArray("/") : workingDirectory;

    // The grandchild writes its errno here when it cannot run the program; a successful exec
    // closes the pipe without a word.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int forkError = errno;
        ::close(report[0]);
        ::close(report[1]);
        error = QString::fromLocal8Bit(std::strerror(forkError));
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        // The second fork leaves the program to init, so no zombie waits for this process.
        const pid_t grandchild = ::fork();
        if (grandchild < 0)
            failInChild(report[1]);
        if (grandchild > 0)
            ::_exit(0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (::chdir(directory.constData()) != 0)
            failInChild(report[1]);
        ::execv(arguments[0], arguments.data());
        failInChild(report[1]);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    int childError = 0;
    ssize_t got;
    while ((got = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) { }
    ::close(report[0]);
    if (got == ssize_t(sizeof childError)) {
        error = QString::fromLocal8Bit(std::strerror(childError));
        return false;
    }
    return true;
}

} // namespace platform
