// The signals that end a desktop program reach it as a request on its own thread, so that it can
// end in order; the previous actions come back afterwards.
#include "Platform/desktop/TerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TerminationSignals, EachSignalBecomesOneRequestOnTheOwnThread)
{
    for (const int number : { SIGTERM, SIGINT, SIGHUP }) {
        int requests = 0;
        platform::TerminationSignals termination([&] { ++requests; });
        ASSERT_TRUE(termination.isInstalled());
        ASSERT_EQ(::raise(number), 0);
        // Nothing runs inside the handler: the request waits for the event loop.
        EXPECT_EQ(requests, 0);
        const QDeadlineTimer deadline(5000);
        while (requests == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        QCoreApplication::processEvents();
        EXPECT_EQ(requests, 1) << "signal " << number;
    }
}

TEST(TerminationSignals, ThePreviousActionComesBackAndOnlyOneInstanceHandles)
{
    struct sigaction before { };
    ::sigaction(SIGTERM, nullptr, &before);
    {
        platform::TerminationSignals first([] {});
        platform::TerminationSignals second([] {});
        EXPECT_TRUE(first.isInstalled());
        EXPECT_FALSE(second.isInstalled());
    }
    struct sigaction after { };
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
