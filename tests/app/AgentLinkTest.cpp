/*
 * Runs AgentLink against a real agent process on the session bus. A test stores the two settings,
 * has a link apply them, then checks the result from outside: the owner of the bus name, the
 * processes in /proc, the recorded launches and alerts, and the login items. An agent owns its
 * name only some time after its launch, so the checks poll with a time limit. The fixture also
 * notes whether an agent may still be starting, so that none outlives its test.
 */
#include "Dragnet/app/AgentLink.h"
#include "AppBundleFixture.h"
#include "Dragnet/app/LoginItemHelper.h"
#include "Platform/desktop/AutostartList.h"
#include "Platform/desktop/DesktopEntry.h"
#include "Platform/foundation/DistributedNotificationCenter.h"
#include "Platform/foundation/UserDefaults.h"
#include "QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>

using testsupport::AppBundleFixture;
using trawler::AgentLink;

namespace {
const QString agentBusName = QStringLiteral("com.bluepine.TrawlerHelper");

bool agentRuns() { return AgentLink::isHotKeyStatusMenuSupportAppRunning(); }

// The application's side against the built agent, copied into a temporary application folder;
// launches are counted. Whatever agent still runs at the end is quit, or killed by its id.
class AgentLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (the tests run under dbus-run-session)";
        savedConfigDirs = qgetenv("XDG_CONFIG_DIRS");
        // Points the system-wide configuration at an empty folder, so that autostart entries of
        // the machine do not mix with those the tests count.
        qputenv("XDG_CONFIG_DIRS", systemConfig.path().toLocal8Bit());
        // Login items left by an earlier test would upset the exact counts.
        QDir(platform::AutostartList::userFolder()).removeRecursively();
        ASSERT_TRUE(bundle.writeInfo());
        // The copy gives the agent a path of its own, by which agentProcesses tells it from any
        // other agent on the machine.
        ASSERT_TRUE(bundle.installAgent(QStringLiteral(TRAWLER_BUILT_AGENT)));
        defaults = platform::UserDefaults::standard();
        ASSERT_TRUE(defaults);
    }
    void TearDown() override
    {
        // An agent just launched may not hold its name yet: wait for it, so that it is quit
        // rather than left running.
        if (agentMayRun)
            (void)QTest::qWaitFor(agentRuns, 5000);
        stopAgent();
        qputenv("XDG_CONFIG_DIRS", savedConfigDirs);
    }

    // The real environment with the application folder replaced and two functions wrapped. Both
    // capture the fixture, so a link must not outlive the test.
    AgentLink::Environment environment()
    {
        AgentLink::Environment environment = AgentLink::systemEnvironment();
        environment.bundlePath = bundle.appPath;
        // Copied before the member is replaced, since the new function forwards to the original.
        const auto launch = environment.launch;
        environment.launch = [this, launch](const QString& program, QString& error) {
            // Noted before the attempt, so a failed launch counts as well.
            launched.append(program);
            auto started = launch(program, error);
            // Once set, a later failed launch does not clear it: the earlier agent may still be
            // there.
            agentMayRun = agentMayRun || bool(started);
            return started;
        };
        // Joined into one string, so a test can check the details as the part after the bar.
        environment.showAlert = [this](const QString& message, const QString& details) {
            alerts.append(message + QLatin1Char('|') + details);
        };
        return environment;
    }

    void setAgentSettings(bool showInMenuBar, bool bringToFrontHotKey)
    {
        defaults->setBool(showInMenuBar, QStringLiteral("showInMenuBar"));
        defaults->setBool(bringToFrontHotKey, QStringLiteral("bringToFrontHotKey"));
    }

    static void stopAgent()
    {
        if (!agentRuns())
            return;
        // Asked before the quit, because the bus cannot name the owner once the name is released.
        const uint pid = QDBusConnection::sessionBus().interface()->servicePid(agentBusName);
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            agentBusName, QStringLiteral("/"), agentBusName, QStringLiteral("Quit")));
        // The process id is 0 when the owner was not found, and kill with 0 would signal the
        // test's own process group.
        if (!QTest::qWaitFor([] { return !agentRuns(); }, 5000) && pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    // The processes that run this test's copy of the agent, whether they own the bus name yet
    // or not.
    int agentProcesses() const
    {
        // The exe links in /proc hold resolved paths, so a temporary folder reached through a
        // symbolic link would never match unresolved.
        const QString program = QFileInfo(bundle.agentExecutable).canonicalFilePath();
        int count = 0;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isProcess = false;
            // Only numeric names are processes: "1234" passes, "self" and "sys" do not.
            entry.toInt(&isProcess);
            if (isProcess
                && QFile::symLinkTarget(QStringLiteral("/proc/") + entry + QStringLiteral("/exe"))
                    == program)
                ++count;
        }
        return count;
    }

    // Waits until `agents` agents run, one of them (when one) owning the bus name, and the bus
    // lists no name for none: the link's asynchronous work has settled.
    bool settlesWith(int agents) const
    {
        return QTest::qWaitFor(
            [&] {
                // The two must agree: an agent still starting has a process but no name, so
                // looking at the bus alone would report none too early.
                if (agentProcesses() != agents || agentRuns() != (agents > 0))
                    return false;
                if (agents == 0)
                    return true;
                // One process and an owned name are not enough, as the name could belong to an
                // agent from another folder.
                const uint owner
                    = QDBusConnection::sessionBus().interface()->servicePid(agentBusName);
                return QFileInfo(QStringLiteral("/proc/%1/exe").arg(owner)).canonicalFilePath()
                    == QFileInfo(bundle.agentExecutable).canonicalFilePath();
            },
            15000);
    }

    static std::vector<platform::AutostartList::Item> loginItems()
    {
        return platform::AutostartList::snapshot();
    }

    QTemporaryDir systemConfig;
    QByteArray savedConfigDirs;
    AppBundleFixture bundle;
    std::shared_ptr<platform::UserDefaults> defaults;
    QStringList launched;
    // Set by a successful launch. A test that has seen its agent go clears it, or TearDown would
    // wait the full five seconds for a name that never comes.
    bool agentMayRun = false;
    QStringList alerts;
};
} // namespace

TEST_F(AgentLinkTest, TheAgentLivesInTheApplicationsResources)
{
    AgentLink link(environment());
    EXPECT_EQ(link.hotKeyStatusMenuSupportAppPath(), bundle.agentBundlePath);
    EXPECT_EQ(link.hotKeyStatusMenuSupportAppExecutablePath(), bundle.agentExecutable);

    // Without it, nothing is started and no login item is added.
    ASSERT_TRUE(QDir(bundle.agentBundlePath).removeRecursively());
    // Both settings ask for the agent, so only its missing folder can explain that nothing
    // happens.
    setAgentSettings(true, true);
    link.activateOrQuitHotKeyStatusMenuSupportApp();
    // The same link returned the path above, so the lookup must follow the disk and not an earlier
    // answer.
    EXPECT_FALSE(link.hotKeyStatusMenuSupportAppPath());
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_TRUE(loginItems().empty());
}

TEST_F(AgentLinkTest, MenuBarOnLaunchesTheAgentOnceAndKeepsOneLoginItemAcrossRestarts)
{
    setAgentSettings(true, false);
    // The link is a temporary, gone at the end of the statement, which stands for the application
    // quitting while the agent runs on.
    AgentLink(environment()).activateOrQuitHotKeyStatusMenuSupportApp();
    ASSERT_TRUE(QTest::qWaitFor(agentRuns, 10000));
    // The application starts again (and quits again) while the agent runs.
    AgentLink(environment()).activateOrQuitHotKeyStatusMenuSupportApp();
    AgentLink(environment()).activateOrQuitHotKeyStatusMenuSupportApp();

    // One launch for three activations: the later two must find the running agent.
    EXPECT_EQ(launched, QStringList { bundle.agentExecutable });
    EXPECT_TRUE(agentRuns());
    const auto items = loginItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].programPath, bundle.agentExecutable);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(AgentLinkTest, TheHotKeyAloneKeepsTheAgentToo)
{
    setAgentSettings(false, true);
    AgentLink(environment()).activateOrQuitHotKeyStatusMenuSupportApp();
    EXPECT_EQ(launched.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor(agentRuns, 10000));
    EXPECT_TRUE(
        trawler::LoginItemHelper::loginItemExists(AgentLink::HotKeyStatusMenuSupportAppName));
}

TEST_F(AgentLinkTest, BothOffQuitsTheRunningAgentAndRemovesEveryMatchingLoginItem)
{
    setAgentSettings(true, true);
    AgentLink link(environment());
    link.activateOrQuitHotKeyStatusMenuSupportApp();
    ASSERT_TRUE(QTest::qWaitFor(agentRuns, 10000));
    // The item of another copy of the application, and one that cannot be resolved.
    QTemporaryDir elsewhere;
    // Same program name in a different folder. The file must exist for the item to count as
    // resolvable.
    const QString otherAgent
        = elsewhere.path() + QStringLiteral("/Old/trawlerhelper.app/TrawlerHelper");
    ASSERT_TRUE(AppBundleFixture::writeFile(otherAgent, "#!/bin/sh\n"));
    const QString folder = platform::AutostartList::userFolder();
    ASSERT_TRUE(AppBundleFixture::writeFile(folder + QStringLiteral("/old.desktop"),
        "[Desktop Entry]\nType=Application\nName=x\nExec=" + otherAgent.toUtf8() + "\n"));
    const QString unresolvable = folder + QStringLiteral("/gone.desktop");
    ASSERT_TRUE(AppBundleFixture::writeFile(
        unresolvable, "[Desktop Entry]\nType=Application\nName=x\nExec=/gone/TrawlerHelper\n"));
    // The agent's own item, old.desktop and gone.desktop.
    ASSERT_EQ(loginItems().size(), 3u);

    setAgentSettings(false, false);
    link.activateOrQuitHotKeyStatusMenuSupportApp();
    ASSERT_TRUE(QTest::qWaitFor([] { return !agentRuns(); }, 5000));
    agentMayRun = false;
    const auto items = loginItems();
    ASSERT_EQ(items.size(), 1u);
    // The item whose program does not exist stays, though its file name matches.
    EXPECT_EQ(items[0].filePath, unresolvable);
    // Still the launch from the start of the test: switching off starts nothing.
    EXPECT_EQ(launched.size(), 1);
}

TEST_F(AgentLinkTest, SwitchedOffBeforeTheAgentOwnsItsNameNoAgentIsLeftRunning)
{
    // The settings change faster than an agent starts: it has no bus name yet when the second
    // change comes.
    AgentLink link(environment());
    // Nothing waits between the three changes, so the later two are applied while the agent is
    // still starting.
    setAgentSettings(true, false);
    link.activateOrQuitHotKeyStatusMenuSupportApp();
    setAgentSettings(true, true);
    link.activateOrQuitHotKeyStatusMenuSupportApp();
    setAgentSettings(false, false);
    link.activateOrQuitHotKeyStatusMenuSupportApp();

    EXPECT_EQ(launched.size(), 1) << "an agent still starting is not started twice";
    // Checks processes as well as the name, so an agent that comes up after the switch-off is
    // caught.
    EXPECT_TRUE(settlesWith(0)) << agentProcesses() << " agent(s) left running";
    EXPECT_TRUE(loginItems().empty());

    // On again: a new agent comes up as usual.
    setAgentSettings(true, false);
    link.activateOrQuitHotKeyStatusMenuSupportApp();
    EXPECT_TRUE(settlesWith(1));
    EXPECT_EQ(launched.size(), 2);
}

TEST_F(AgentLinkTest, HoweverFastTheSettingsChangeTheLastStateDecides)
{
    // Each step sets the two settings and applies them; "*" first waits until the agent owns
    // its name, as when the user changes them again seconds later.
    struct Case {
        // Separated by spaces. In "on *off on" the first step launches, the second waits for the
        // name and quits the agent, and the third follows at once, when the old agent may not have
        // gone yet.
        const char* steps;
        int agents;
    };
    const Case cases[] = {
        { "on *off on", 1 }, // the tray icon off and at once on again
        { "on off on", 1 },
        { "on *off on off", 0 },
        { "on *off on *off on", 1 },
        { "hotkey *off menubar", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        AgentLink link(environment());
        for (QString step : QString::fromLatin1(c.steps).split(QLatin1Char(' '))) {
            if (step.startsWith(QLatin1Char('*'))) {
                ASSERT_TRUE(QTest::qWaitFor(agentRuns, 10000));
                step.remove(0, 1);
            }
            // "on" sets both, "menubar" and "hotkey" one each, and "off" matches neither
            // comparison, so it clears both.
            setAgentSettings(step == QLatin1String("on") || step == QLatin1String("menubar"),
                step == QLatin1String("on") || step == QLatin1String("hotkey"));
            link.activateOrQuitHotKeyStatusMenuSupportApp();
        }
        EXPECT_TRUE(settlesWith(c.agents)) << agentProcesses() << " agent(s) running";
        EXPECT_EQ(agentRuns(), c.agents == 1);
        // The next case starts with none.
        setAgentSettings(false, false);
        link.activateOrQuitHotKeyStatusMenuSupportApp();
        // A leftover agent would falsify the counts of the following cases, so the test stops
        // here.
        ASSERT_TRUE(settlesWith(0));
    }
    agentMayRun = false;
}

TEST_F(AgentLinkTest, AFailedLaunchIsShownAndTheLoginItemIsStillAdded)
{
    AgentLink::Environment failing = environment();
    // Replaces the recording launch altogether: a null process with an error text is a failed
    // launch. agentMayRun stays false, so TearDown does not wait for an agent.
    failing.launch = [this](const QString& program, QString& error) {
        launched.append(program);
        error = QStringLiteral("Permission denied");
        return std::unique_ptr<platform::DetachedProcess>();
    };
    setAgentSettings(true, false);
    AgentLink(failing).activateOrQuitHotKeyStatusMenuSupportApp();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].endsWith(QStringLiteral("|Permission denied"))) << qPrintable(alerts[0]);
    EXPECT_TRUE(
        trawler::LoginItemHelper::loginItemExists(AgentLink::HotKeyStatusMenuSupportAppName));
}

TEST_F(AgentLinkTest, TellingTheAgentPostsThePreferencesNotificationAfterTheSettingsAreOnDisk)
{
    auto& center = platform::DistributedNotificationCenter::defaultCenter();
    // What the agent would read when the notification reaches it.
    std::optional<bool> onDisk;
    const auto token = center.addObserver(AgentLink::PreferencesChangedNotification, [&] {
        QFile file(AppBundleFixture::trawlerSettingsPath());
        if (file.open(QIODevice::ReadOnly))
            onDisk = QJsonDocument::fromJson(file.readAll())
                         .object()
                         .value(QStringLiteral("showInMenuBar"))
                         .toBool();
    });
    // Two writes with different values: reading true would mean that the notification overtook the
    // second one.
    defaults->setBool(true, QStringLiteral("showInMenuBar"));
    defaults->setBool(false, QStringLiteral("showInMenuBar"));
    AgentLink(environment()).tellHotKeyStatusMenuSupportAppPrefsChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return onDisk.has_value(); }, 5000));
    EXPECT_EQ(onDisk, false);
    // The observer refers to a local variable, so it must be gone before the test returns.
    center.removeObserver(token);
}
