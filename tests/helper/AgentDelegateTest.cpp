/*
 * Runs AppDelegate inside the test process and checks its hot key, its tray icon, how it activates
 * or launches Trawler, and its reaction when the application folder moves. start writes the
 * settings and launches the delegate; changeSettings rewrites them and posts the notification that
 * makes it read them again. Key grabs land in a state shared with the fixture, where tests look up
 * bindings and simulate presses. Effects that come over the bus or from the file system need the
 * event loop, so tests poll for them with a time limit.
 */
#include "AppBundleFixture.h"
#include "FakeKeyGrabber.h"
#include "FakeTrawler.h"
#include "LogCatcher.h"
#include "Platform/foundation/DistributedNotificationCenter.h"
#include "QtPrinters.h"
#include "TrawlerHelper/HotKeyStatusMenuHelper/AppDelegate.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

using helper::AppDelegate;
using testsupport::AppBundleFixture;
using testsupport::FakeKeyGrabber;
using testsupport::FakeTrawler;
using testsupport::LogCatcher;

namespace {
const QKeyCombination ctrlF1(Qt::ControlModifier, Qt::Key_F1);
const QString shortcutKey = QStringLiteral("hotKeyShortcut");

// The agent in this process, in a temporary application folder, with Trawler's settings in
// the test's settings folder and key grabs that need no display. Notifications go over the
// test's own session bus, posted by Trawler's notification centre as Trawler posts them.
class AgentDelegate : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (the tests run under dbus-run-session)";
        ASSERT_TRUE(bundle.writeInfo());
        ASSERT_TRUE(bundle.installFakeTrawler());
        auto& center = platform::DistributedNotificationCenter::defaultCenter();
        ensureToken = center.addObserver(
            AppDelegate::EnsureQueryWindowIsOpenNotification, [this] { ++ensureWindowPosts; });
    }
    void TearDown() override
    {
        // The centre outlives each test and the observer captures this fixture, so it must not
        // stay registered.
        platform::DistributedNotificationCenter::defaultCenter().removeObserver(ensureToken);
    }

    AppDelegate& start(const QVariantMap& settings)
    {
        // Settings go to disk before the delegate exists, so that launching finds them. EXPECT is
        // used because an ASSERT can't return from a function that has a result.
        EXPECT_TRUE(AppBundleFixture::writeTrawlerSettings(settings));
        delegate = std::make_unique<AppDelegate>(
            bundle.agentBundlePath, std::make_unique<FakeKeyGrabber>(grabs));
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // What Trawler does after its settings changed: write them, then post.
    void changeSettings(const QVariantMap& settings)
    {
        // Written before the post, or the agent could read the old values. A failed ASSERT here
        // leaves only this helper; the calling test goes on.
        ASSERT_TRUE(AppBundleFixture::writeTrawlerSettings(settings));
        ASSERT_TRUE(platform::DistributedNotificationCenter::defaultCenter().post(
            AppDelegate::PreferencesChangedNotification));
    }

    // Everything this process has sent on the bus has come back once a call to the bus
    // itself has been answered.
    static void settleBus()
    {
        // The name asked for is arbitrary and the answer unused; only the round trip counts. Tests
        // call this before checking that something did not happen, which polling can't show.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("x.y"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    AppBundleFixture bundle;
    // Shared with the grabber that the delegate owns, so tests can inspect bindings and press keys
    // from outside.
    std::shared_ptr<FakeKeyGrabber::State> grabs = std::make_shared<FakeKeyGrabber::State>();
    // Declared after bundle and therefore destroyed before it, while the fixture's folder object
    // still exists.
    std::unique_ptr<AppDelegate> delegate;
    // Remains 0 if SetUp skips or fails before registering; googletest runs TearDown even then.
    platform::DistributedNotificationCenter::Token ensureToken = 0;
    int ensureWindowPosts = 0;
};
} // namespace

TEST_F(AgentDelegate, IconWithoutHotKeyAtStart)
{
    AppDelegate& agent = start({ { QStringLiteral("showInMenuBar"), true },
        { QStringLiteral("bringToFrontHotKey"), false } });
    ASSERT_NE(agent.statusBarItem(), nullptr);
    EXPECT_TRUE(agent.statusBarItem()->isVisible());
    EXPECT_FALSE(agent.statusBarItem()->icon().isNull());
    EXPECT_TRUE(grabs->grabs.empty());
    EXPECT_FALSE(grabs->press(ctrlF1));
}

TEST_F(AgentDelegate, TheHotKeyIsCtrlF1UntilTrawlerStoresAnotherAndTheAgentWritesNothing)
{
    AppDelegate& agent = start({ { QStringLiteral("bringToFrontHotKey"), true } });
    EXPECT_EQ(grabs->grabbed(shortcutKey), ctrlF1);
    EXPECT_EQ(agent.statusBarItem(), nullptr);
    // The missing icon setting counts as off and is not filled in with a default.
    EXPECT_FALSE(agent.defaults().stringForKey(QStringLiteral("showInMenuBar")));
    // The file itself is read, since a default supplied in memory would not show whether Ctrl+F1
    // had been stored.
    QFile settings(AppBundleFixture::trawlerSettingsPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("hotKeyShortcut"));
}

TEST_F(AgentDelegate, ASettingsChangeRebindsTheHotKeyAndShowsOrRemovesTheIcon)
{
    AppDelegate& agent = start({ { QStringLiteral("showInMenuBar"), true },
        { QStringLiteral("bringToFrontHotKey"), true } });
    // Kept to compare addresses later: a change that still wants the icon must not replace it.
    QSystemTrayIcon* firstIcon = agent.statusBarItem();
    ASSERT_NE(firstIcon, nullptr);
    ASSERT_EQ(grabs->grabbed(shortcutKey), ctrlF1);

    LogCatcher log;
    changeSettings(
        { { QStringLiteral("showInMenuBar"), true }, { QStringLiteral("bringToFrontHotKey"), true },
            { shortcutKey, QStringLiteral("Ctrl+Alt+T") } });
    const QKeyCombination ctrlAltT(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grabs->grabbed(shortcutKey) == ctrlAltT; }, 5000));
    EXPECT_TRUE(log.contains(QStringLiteral("Load prefs.")));
    EXPECT_EQ(agent.statusBarItem(), firstIcon) << "a wanted icon is kept";
    EXPECT_FALSE(grabs->press(ctrlF1)) << "the old key no longer acts";

    // The shortcut stays stored while the hot key is switched off, so the switch alone must
    // release the grab.
    changeSettings({ { QStringLiteral("showInMenuBar"), false },
        { QStringLiteral("bringToFrontHotKey"), false },
        { shortcutKey, QStringLiteral("Ctrl+Alt+T") } });
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.statusBarItem() == nullptr; }, 5000));
    EXPECT_TRUE(grabs->grabs.empty());

    changeSettings({ { QStringLiteral("showInMenuBar"), true } });
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.statusBarItem() != nullptr; }, 5000));
    EXPECT_TRUE(agent.statusBarItem()->isVisible());
}

TEST_F(AgentDelegate, AClearedOrUnusableShortcutBindsNothing)
{
    LogCatcher log;
    // An empty shortcut differs from a missing one: missing means Ctrl+F1, empty means no key, and
    // nothing is logged about it.
    start({ { QStringLiteral("bringToFrontHotKey"), true }, { shortcutKey, QString() } });
    EXPECT_TRUE(grabs->grabs.empty());
    EXPECT_TRUE(log.lines.isEmpty()) << qPrintable(log.lines.join(u'\n'));

    changeSettings({ { QStringLiteral("bringToFrontHotKey"), true },
        { shortcutKey, QStringLiteral("Bogus+Q") } });
    // The grabs were empty already, so only the log line shows that the new settings have been
    // handled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.contains(QStringLiteral("holds no key combination")); }, 5000));
    EXPECT_TRUE(grabs->grabs.empty());
}

TEST_F(AgentDelegate, TheHotKeyBringsARunningTrawlerForwardAndAsksForAWindow)
{
    FakeTrawler trawler;
    ASSERT_TRUE(trawler.start());
    start({ { QStringLiteral("bringToFrontHotKey"), true } });
    ASSERT_TRUE(grabs->press(ctrlF1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return trawler.activations() == 1 && ensureWindowPosts == 1; }, 5000));
    // A running Trawler is activated and asked for a window, never started a second time.
    EXPECT_EQ(bundle.launchCount(), 0);
}

TEST_F(AgentDelegate, TheHotKeyLaunchesTrawlerWhenItDoesNotRun)
{
    start({ { QStringLiteral("bringToFrontHotKey"), true } });
    ASSERT_TRUE(grabs->press(ctrlF1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bundle.launchCount() == 1; }, 5000));
    // Gives a wrongly sent window request time to arrive before the count is checked.
    settleBus();
    EXPECT_EQ(ensureWindowPosts, 0);
}

TEST_F(AgentDelegate, AFailedLaunchIsLogged)
{
    // Replaces the info written by SetUp with one naming "Missing", so that the launch fails.
    ASSERT_TRUE(
        bundle.writeInfo(QStringLiteral("com.bluepine.Trawler"), QStringLiteral("Missing")));
    start({ { QStringLiteral("bringToFrontHotKey"), true } });
    // Created after start, so the single line counted below comes from the key press. It is
    // checked without waiting: the failure must be logged before press returns.
    LogCatcher log;
    ASSERT_TRUE(grabs->press(ctrlF1));
    EXPECT_EQ(log.lines.size(), 1);
    EXPECT_EQ(bundle.launchCount(), 0);
}

TEST_F(AgentDelegate, AClickOnTheIconOrOpeningItsMenuActsLikeTheHotKey)
{
    FakeTrawler trawler;
    ASSERT_TRUE(trawler.start());
    AppDelegate& agent = start({ { QStringLiteral("showInMenuBar"), true } });
    QSystemTrayIcon* icon = agent.statusBarItem();
    ASSERT_NE(icon, nullptr);
    // The signal is emitted by hand, so no desktop tray is needed. The hot key is not enabled in
    // these settings; the icon works without it.
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trawler.activations() == 1; }, 5000));
    ASSERT_NE(icon->contextMenu(), nullptr);
    // The menu has no entries and serves only to report that it is being opened.
    EXPECT_TRUE(icon->contextMenu()->actions().isEmpty());
    Q_EMIT icon->contextMenu()->aboutToShow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return trawler.activations() == 2; }, 5000));
    // The context click itself only opens the menu.
    Q_EMIT icon->activated(QSystemTrayIcon::Context);
    settleBus();
    EXPECT_EQ(trawler.activations(), 2);
    // One request for the click and one for the menu. They are awaited separately because a post
    // may arrive after its activation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ensureWindowPosts == 2; }, 5000));
}

TEST_F(AgentDelegate, EachFolderFromTheApplicationsPlaceDownToTheAgentIsWatched)
{
    AppDelegate& agent = start({});
    // The lists are compared element by element, so the order from the outermost folder inwards is
    // part of the check.
    const QStringList expected { bundle.location, bundle.appPath,
        bundle.appPath + QStringLiteral("/Contents"),
        bundle.appPath + QStringLiteral("/Contents/Resources"), bundle.agentBundlePath };
    EXPECT_EQ(agent.watchedFolders(), expected);
}

TEST_F(AgentDelegate, MovingTheApplicationMakesTheAgentQuit)
{
    AppDelegate& agent = start({});
    agent.setEventLatency(20);
    // Must be listening before the rename, or an early signal would be lost.
    QSignalSpy terminate(&agent, &AppDelegate::terminateRequested);
    LogCatcher log;
    // Only the bundle's name changes; it stays in the same parent folder, and that already counts
    // as a move.
    ASSERT_TRUE(QDir().rename(bundle.appPath, bundle.location + QStringLiteral("/Trawler 2.app")));
    ASSERT_TRUE(terminate.wait(5000));
    EXPECT_EQ(log.lines, QStringList { QStringLiteral("App Moved. Will Quit.") });
}

TEST_F(AgentDelegate, ChangesAroundTheApplicationLeaveTheAgentRunning)
{
    AppDelegate& agent = start({});
    agent.setEventLatency(20);
    QSignalSpy terminate(&agent, &AppDelegate::terminateRequested);
    const auto changeAndWait = [&](const std::function<void()>& change) {
        change();
        // Waiting for the check to become pending proves the change was noticed. Without this step
        // the next wait could succeed at once, before the agent had seen anything.
        ASSERT_TRUE(QTest::qWaitFor([&] { return agent.isMoveCheckPending(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !agent.isMoveCheckPending(); }, 5000));
    };
    changeAndWait(
        [&] { AppBundleFixture::writeFile(bundle.location + QStringLiteral("/Other.app"), "x"); });
    changeAndWait([&] {
        AppBundleFixture::writeFile(
            bundle.appPath + QStringLiteral("/Contents/Resources/new"), "x");
    });
    // Moved away and back before the agent looked: still in place.
    changeAndWait([&] {
        // Both renames run without returning to the event loop, so the agent's check finds the
        // folder back at its old path.
        QDir().rename(bundle.appPath, bundle.location + QStringLiteral("/Away.app"));
        QDir().rename(bundle.location + QStringLiteral("/Away.app"), bundle.appPath);
    });
    // The spy has listened through all three changes, so one quit request after any of them would
    // show here.
    EXPECT_EQ(terminate.count(), 0);
    // And the agent still notices a later move.
    ASSERT_TRUE(QDir().rename(bundle.appPath, bundle.location + QStringLiteral("/Gone.app")));
    EXPECT_TRUE(terminate.wait(5000));
}
