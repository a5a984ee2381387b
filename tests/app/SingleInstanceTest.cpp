// One Trawler per session: the first owns the bus name and comes forward when called; a second
// launch of the real program asks the first to come forward and leaves.
#include "Platform/desktop/SingleInstance.h"
#include "Dragnet/app/AppDelegate.h"
#include "Dragnet/querywindow/QueryWindowController.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

void closeAllWindows()
{
    const auto windows = QueryWindowController::allQueryWindows();
    for (QueryWindowController* window : windows)
        delete window;
}

// Another process's call, from a connection of its own, not waited for.
void callActivate(QDBusConnection& caller)
{
    const QString name = platform::SingleInstance::serviceName;
    caller.asyncCall(QDBusMessage::createMethodCall(
        name, QStringLiteral("/"), name, QStringLiteral("Activate")));
}

TEST(SingleInstance, TheFirstInstanceComesForwardWithOneWindow)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (the tests run under dbus-run-session)";
    QTemporaryDir noAgent;
    AgentLink::Environment agent = AgentLink::systemEnvironment();
    agent.bundlePath = noAgent.path();
    {
        AppDelegate delegate(agent);
        ASSERT_TRUE(delegate.claimSingleInstance());
        QDBusConnection other
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
        ASSERT_TRUE(other.isConnected());

        callActivate(other);
        QTRY_COMPARE(QueryWindowController::allQueryWindows().size(), std::size_t(1));
        QueryWindowController* window = QueryWindowController::allQueryWindows().front();
        QTRY_VERIFY(window->window()->isVisible());

        // Called again with the window open: the same window, no second one.
        const QString name = platform::SingleInstance::serviceName;
        auto pending = other.asyncCall(QDBusMessage::createMethodCall(
            name, QStringLiteral("/"), name, QStringLiteral("Activate")));
        QTRY_VERIFY(pending.isFinished());
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
        EXPECT_EQ(QueryWindowController::allQueryWindows().size(), std::size_t(1));
        closeAllWindows();
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }
    // The name goes with the delegate.
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        platform::SingleInstance::serviceName));
}

TEST(SingleInstance, ASecondLaunchActivatesTheFirstAndExits)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (the tests run under dbus-run-session)";
    int activations = 0;
    platform::SingleInstance first([&] { ++activations; });
    ASSERT_EQ(first.claim(), platform::SingleInstance::Role::Primary);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.setProgram(QStringLiteral(TRAWLER_BUILT_APP));
    QSignalSpy finished(&second, &QProcess::finished);
    second.start();
    ASSERT_TRUE(second.waitForStarted(5000));
    // The event loop runs while waiting, so the first instance answers the call.
    ASSERT_TRUE(finished.wait(15000)) << "the second instance did not leave";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, WithoutABusEveryInstanceRunsAlone)
{
    platform::SingleInstance lone([] {}, QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_EQ(lone.claim(), platform::SingleInstance::Role::Alone);
}

} // namespace
