// The signals that end a desktop program reach it as a request on its own thread, so that it can
// end in order; the previous actions come back afterwards. A program started to outlive its
// starter can be ended by it, and only while it runs.
#include "Platform/desktop/TerminationSignals.h"
#include "Platform/desktop/DetachedProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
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

TEST(DetachedProcess, IsEndedOnRequestAndNeverSignalledOnceItHasEnded)
{
    using platform::DetachedProcess;
    QString error;
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    auto sleeper = DetachedProcess::start(sleep, { QStringLiteral("60") }, QDir::tempPath(), error);
    ASSERT_TRUE(sleeper) << qPrintable(error);
    EXPECT_GT(sleeper->processId(), 0);
    EXPECT_TRUE(sleeper->isRunning());
    EXPECT_FALSE(sleeper->waitForEnd(0));
    EXPECT_TRUE(sleeper->terminate());
    EXPECT_TRUE(sleeper->waitForEnd(10000));
    EXPECT_FALSE(sleeper->isRunning());
    // Its id may belong to another process by now: nothing is sent.
    EXPECT_FALSE(sleeper->terminate());

    const QString done = QStandardPaths::findExecutable(QStringLiteral("true"));
    auto quick = DetachedProcess::start(done, {}, QDir::tempPath(), error);
    ASSERT_TRUE(quick) << qPrintable(error);
    EXPECT_TRUE(quick->waitForEnd(10000));
    EXPECT_FALSE(quick->terminate());

    error.clear();
    EXPECT_FALSE(DetachedProcess::start(
        QDir::tempPath() + QStringLiteral("/no-such-program"), {}, QDir::tempPath(), error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
