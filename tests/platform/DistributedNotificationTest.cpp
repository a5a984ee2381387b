#include "Platform/foundation/DistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

using platform::DistributedNotificationCenter;

namespace {
const char* const childRole = "TRAWLER_DNC_CHILD";

// Runs this test program again with one of the disabled child tests below.
QProcess* startChild(const QString& test, const QString& role, const QByteArray& busAddress = {})
{
    auto* child = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childRole), role);
    if (!busAddress.isEmpty())
        environment.insert(
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(busAddress));
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::ForwardedChannels);
    child->start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=DistributedNotificationChild.") + test });
    return child;
}

// A call the bus answers only after every message sent before it on this connection.
void busRoundTrip()
{
    ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.DBus")));
}

bool isChild(const char* role) { return qgetenv(childRole) == role; }
} // namespace

TEST(DistributedNotificationCenter, DeliversFromAnotherProcessByName)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    auto& center = DistributedNotificationCenter::defaultCenter();
    ASSERT_TRUE(center.isConnected());
    int wanted = 0, other = 0;
    center.addObserver(
        QStringLiteral("com.bluepine.Trawler.EnsureQueryWindowIsOpen"), [&] { ++wanted; });
    center.addObserver(QStringLiteral("unrelated"), [&] { ++other; });
    // The center asks the bus for its signals without waiting for the answer; a call
    // answered after that request means the bus routes the child's signal to us.
    busRoundTrip();

    std::unique_ptr<QProcess> child(
        startChild(QStringLiteral("DISABLED_Post"), QStringLiteral("post")));
    ASSERT_TRUE(child->waitForFinished(10000));
    EXPECT_EQ(child->exitCode(), 0);
    QElapsedTimer timer;
    timer.start();
    while (wanted == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(wanted, 1);
    EXPECT_EQ(other, 0);
}

TEST(DistributedNotificationCenter, WithoutABusNothingHappensAndNothingCrashes)
{
    std::unique_ptr<QProcess> child(startChild(QStringLiteral("DISABLED_NoBus"),
        QStringLiteral("nobus"), "unix:path=/nonexistent/trawler-test-bus"));
    ASSERT_TRUE(child->waitForFinished(10000));
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child->exitCode(), 0);
}

// The halves that run in the child process.
TEST(DistributedNotificationChild, DISABLED_Post)
{
    if (!isChild("post"))
        GTEST_SKIP();
    EXPECT_TRUE(DistributedNotificationCenter::defaultCenter().post(
        QStringLiteral("com.bluepine.Trawler.EnsureQueryWindowIsOpen")));
    // The signal only sits in the connection's queue so far: a call answered after it means
    // the bus has it, and the child may exit.
    busRoundTrip();
}

TEST(DistributedNotificationChild, DISABLED_NoBus)
{
    if (!isChild("nobus"))
        GTEST_SKIP();
    auto& center = DistributedNotificationCenter::defaultCenter();
    EXPECT_FALSE(center.isConnected());
    center.addObserver(QStringLiteral("x"), [] {});
    EXPECT_FALSE(center.post(QStringLiteral("x")));
}
