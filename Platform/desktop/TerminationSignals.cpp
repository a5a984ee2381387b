#include "Platform/desktop/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
    constexpr std::array<int, 3> handledSignals = { SIGTERM, SIGINT, SIGHUP };

    // The handler may only do what is safe inside a signal handler: write one byte.
    std::atomic<int> writeEnd { -1 };
    struct sigaction previousActions[handledSignals.size()];

    void onSignal(int number)
    {
        const int savedErrno = errno;
        const int fd = writeEnd.load();
        if (fd >= 0) {
            const char byte = static_cast<char>(number);
            // A full pipe already holds a request; the byte is not needed.
            [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
        }
        errno = savedErrno;
    }
} // namespace

TerminationSignals::TerminationSignals(std::function<void()> request, QObject* parent)
    : QObject(parent)
    , request(std::move(request))
{
    if (writeEnd.load() >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
    writeEnd = pipeEnds[1];
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes of other threads start again instead of failing.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
    installed = true;
}

TerminationSignals::~TerminationSignals()
{
    if (installed) {
        for (std::size_t i = 0; i < handledSignals.size(); ++i)
            ::sigaction(handledSignals[i], &previousActions[i], nullptr);
        writeEnd = -1;
    }
    delete notifier;
    for (int& end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void TerminationSignals::readSignals()
{
    char bytes[16];
    bool any = false;
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any && request)
        request();
}

} // namespace platform
