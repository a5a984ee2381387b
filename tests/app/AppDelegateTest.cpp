// The application delegate: what the version says about the build, the launch order, activation
// (one window when none is open), the agent's request, the application-wide menu commands of
// each query window and the log window.
#include "Dragnet/app/AppDelegate.h"
#include "Dragnet/app/LogWindowController.h"
#include "Dragnet/app/SoftwareUpdater.h"
#include "Dragnet/commands/SearchStartup.h"
#include "Dragnet/core/AppShouldLog.h"
#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "FakeClock.h"
#include "FakeDesktopServices.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/desktop/DesktopEntry.h"
#include "Platform/foundation/DistributedNotificationCenter.h"
#include "Platform/foundation/NotificationCenter.h"
#include "QtPrinters.h"
#include "Toolbelt/MainBundle.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

struct VersionCase {
    const char* version;
    bool isPreRelease;
    const char* badge;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.version; }

class PrereleaseTable : public ::testing::TestWithParam<VersionCase> { };

TEST_P(PrereleaseTable, TheVersionDecidesLoggingAndBadge)
{
    const VersionCase c = GetParam();
    const PrereleaseBuild build = PrereleaseBuild::forVersion(QString::fromUtf8(c.version));
    EXPECT_EQ(build.isPreRelease, c.isPreRelease);
    EXPECT_EQ(build.badge, QString::fromUtf8(c.badge));
}

INSTANTIATE_TEST_SUITE_P(Versions, PrereleaseTable,
    ::testing::Values(VersionCase { "1.4", false, "" }, VersionCase { "1.4b2", true, "BETA" },
        VersionCase { "1.4a1", true, "ALPHA" }, VersionCase { "2.0 beta", true, "ALPHA" },
        VersionCase { "1.0 build 7", true, "BETA" }, VersionCase { "1.4B2", false, "" }),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Prerelease, NoVersionIsARelease)
{
    const PrereleaseBuild build = PrereleaseBuild::forVersion(std::nullopt);
    EXPECT_FALSE(build.isPreRelease);
    EXPECT_TRUE(build.badge.isEmpty());
}

// A delegate whose agent link finds no agent (nothing is launched), on a fake clock; every
// window it opened is closed afterwards.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        services = std::make_unique<platform::ScopedServices>(
            testsupport::fakeServices(clock, mainQueue));
        platform::Services desktop;
        desktop.desktopServices = opened;
        desktopServices = std::make_unique<platform::ScopedServices>(std::move(desktop));
        AgentLink::Environment agent = AgentLink::systemEnvironment();
        agent.bundlePath = noAgent.path();
        delegate = std::make_unique<AppDelegate>(agent);
    }
    void TearDown() override
    {
        closeAllWindows();
        delegate.reset();
        appShouldLog = false;
        // As at quit: once launched, the journal replay an activation started and the catalog
        // work it queued use the services that go next.
        if (launched) {
            const auto& catalog = DiskCatalogDataEngine::shared();
            catalog->stopEventsThread();
            catalog->catalogsAccessQueue.waitUntilIdle();
        }
    }

    // The launch starts the search services once per process (a second launch leaves them as
    // they are): the log lines of the first launch of the process are kept, whichever test made
    // it, so that the order of its steps can be read when every test runs in one process too.
    void finishLaunching()
    {
        launched = true;
        const bool first = !SearchStartup::hasStarted();
        const auto lines = std::make_shared<Lines>();
        const bool logged = appShouldLog;
        if (first) {
            Logger::shared().addDelegate(lines);
            mainQueue->runUntilIdle();
            lines->lines.clear();
            appShouldLog = true;
        }
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        if (first) {
            mainQueue->runUntilIdle();
            firstLaunchLines() = lines->lines;
            appShouldLog = logged;
        }
    }

    class Lines final : public LogDelegate {
    public:
        void addToLogString(const QString& s) override { lines.append(s); }
        QStringList lines;
    };
    static QStringList& firstLaunchLines()
    {
        static QStringList lines;
        return lines;
    }

    static void closeAllWindows()
    {
        const auto windows = QueryWindowController::allQueryWindows();
        for (QueryWindowController* window : windows)
            delete window;
    }

    static std::size_t windowCount() { return QueryWindowController::allQueryWindows().size(); }

    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    std::shared_ptr<testsupport::FakeDesktopServices> opened
        = std::make_shared<testsupport::FakeDesktopServices>();
    std::unique_ptr<platform::ScopedServices> services;
    std::unique_ptr<platform::ScopedServices> desktopServices;
    QTemporaryDir noAgent;
    std::unique_ptr<AppDelegate> delegate;
    bool launched = false;
};

TEST_F(AppDelegateTest, ActivationOpensAWindowOnlyWhenNoneIsOpen)
{
    ASSERT_EQ(windowCount(), 0u);
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(windowCount(), 1u);
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(windowCount(), 1u);

    // After the last window closed, exactly one comes back.
    closeAllWindows();
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(windowCount(), 1u);

    // New Window always adds one.
    delegate->newDocument();
    delegate->newDocument();
    EXPECT_EQ(windowCount(), 3u);
}

TEST_F(AppDelegateTest, BroughtForwardFromOutsideTheWindowSelectsItsQuery)
{
    delegate->applicationDidBecomeActive();
    ASSERT_EQ(windowCount(), 1u);
    QueryWindowController* window = QueryWindowController::allQueryWindows().back();
    QLineEdit* field = window->contentController()->parts().queryTextFieldsVC->searchInput;
    QTest::keyClicks(field, QStringLiteral("notes"));
    ASSERT_TRUE(field->selectedText().isEmpty());

    // The hot key, the tray icon and a second launch all come this way.
    delegate->activateFromOutside();
    EXPECT_EQ(window->window()->focusWidget(), field);
    EXPECT_EQ(field->selectedText(), QStringLiteral("notes"));
    QTest::keyClicks(field, QStringLiteral("memo"));
    EXPECT_EQ(field->text(), QStringLiteral("memo")) << "typing replaces the last query";
}

TEST_F(AppDelegateTest, MovingBetweenOwnWindowsIsNoNewActivation)
{
    int becameActive = 0, resigned = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto activeToken
        = center.addObserver(ApplicationNotifications::ApplicationDidBecomeActiveNotification,
            [&](const auto&) { ++becameActive; });
    const auto resignToken
        = center.addObserver(ApplicationNotifications::ApplicationDidResignActiveNotification,
            [&](const auto&) { ++resigned; });

    delegate->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(becameActive, 1);
    EXPECT_EQ(windowCount(), 1u) << "becoming active opens the first window";

    // Focus passes from one window to another: inactive for a moment only.
    delegate->applicationStateChanged(Qt::ApplicationInactive);
    mainQueue->advance(AppDelegate::resignActiveDelay / 2);
    delegate->applicationStateChanged(Qt::ApplicationActive);
    mainQueue->advance(AppDelegate::resignActiveDelay * 2);
    EXPECT_EQ(becameActive, 1);
    EXPECT_EQ(resigned, 0);

    // The user goes to another application and comes back.
    delegate->applicationStateChanged(Qt::ApplicationInactive);
    mainQueue->advance(AppDelegate::resignActiveDelay * 2);
    EXPECT_EQ(resigned, 1);
    EXPECT_FALSE(delegate->isActive());
    delegate->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(becameActive, 2);
    EXPECT_EQ(windowCount(), 1u);

    center.removeObserver(activeToken);
    center.removeObserver(resignToken);
}

TEST_F(AppDelegateTest, TheAgentsRequestOpensAWindowWhenNoneIsOpen)
{
    auto& distributed = platform::DistributedNotificationCenter::defaultCenter();
    if (!distributed.isConnected())
        GTEST_SKIP() << "no session bus";
    finishLaunching();

    distributed.post(AgentLink::EnsureQueryWindowIsOpenNotification);
    QTRY_COMPARE(windowCount(), std::size_t(1));
    distributed.post(AgentLink::EnsureQueryWindowIsOpenNotification);
    // The second notice has arrived once this one has.
    bool marker = false;
    const auto token
        = distributed.addObserver(QStringLiteral("test.marker"), [&] { marker = true; });
    distributed.post(QStringLiteral("test.marker"));
    QTRY_VERIFY(marker);
    distributed.removeObserver(token);
    EXPECT_EQ(windowCount(), 1u);
}

TEST_F(AppDelegateTest, EachWindowsApplicationCommandsAreConnected)
{
    QueryWindowController* window = QueryWindowController::newQueryWindow();
    QueryWindowMenuBar* menus = window->menus();

    menus->newWindowAction->trigger();
    EXPECT_EQ(windowCount(), 2u);

    // Preferences… waits for the preference window's hook.
    EXPECT_FALSE(menus->preferencesAction->isEnabled());
    int shown = 0;
    delegate->setShowPreferences([&] { ++shown; });
    EXPECT_TRUE(menus->preferencesAction->isEnabled());
    menus->preferencesAction->trigger();
    EXPECT_EQ(shown, 1);

    // The update setting: the check mark follows the setting whoever changed it.
    QAction* updates = menus->checkForUpdatesAutomaticallyAction;
    EXPECT_TRUE(updates->isEnabled());
    delegate->updater->setAutomaticallyChecksForUpdates(true);
    Q_EMIT menus->helpMenu->aboutToShow();
    EXPECT_TRUE(updates->isChecked());
    updates->trigger();
    EXPECT_FALSE(delegate->updater->automaticallyChecksForUpdates());
    Q_EMIT menus->helpMenu->aboutToShow();
    EXPECT_FALSE(updates->isChecked());

    // A release build keeps the Debug menu hidden.
    EXPECT_FALSE(menus->debugMenu->menuAction()->isVisible());
    EXPECT_TRUE(menus->showLogAction->isEnabled());
}

TEST_F(AppDelegateTest, TheWebsiteOpensOnlyAValidAddress)
{
    const QString saved = AppDelegate::APP_SITE_URL;
    AppDelegate::APP_SITE_URL = QStringLiteral("not a url");
    QueryWindowController* broken = QueryWindowController::newQueryWindow();
    EXPECT_FALSE(broken->menus()->websiteAction->isEnabled());
    delegate->visitWebsiteAction();
    EXPECT_TRUE(opened->openedUrls.isEmpty());

    AppDelegate::APP_SITE_URL = QStringLiteral("https://example.org/trawler");
    QueryWindowController* window = QueryWindowController::newQueryWindow();
    EXPECT_TRUE(window->menus()->websiteAction->isEnabled());
    window->menus()->websiteAction->trigger();
    EXPECT_EQ(
        opened->openedUrls, QList<QUrl> { QUrl(QStringLiteral("https://example.org/trawler")) });
    AppDelegate::APP_SITE_URL = saved;
}

TEST_F(AppDelegateTest, APrereleaseBuildLogsShowsTheDebugMenuAndTheBadge)
{
    QVariantMap info;
    info.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4b2"));
    toolbelt::ScopedMainBundle beta(toolbelt::BundleInfo { "com.bluepine.Trawler", info });
    const QString savedName = QGuiApplication::applicationDisplayName();

    delegate->applicationWillFinishLaunching();
    EXPECT_TRUE(appShouldLog);
    EXPECT_TRUE(delegate->isPreReleaseVersion);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Trawler BETA"));
    QueryWindowController* window = QueryWindowController::newQueryWindow();
    EXPECT_TRUE(window->menus()->debugMenu->menuAction()->isVisible());

    QGuiApplication::setApplicationDisplayName(savedName);
}

// The log window listens to the log from its first showing on; the lines logged while it was
// closed are there when it shows again, in the same window.
TEST_F(AppDelegateTest, TheLogWindowReopenedIsTheSameAndHasTheLinesLoggedMeanwhile)
{
    Logger::shared().log(QStringLiteral("before the window"));
    mainQueue->runUntilIdle();
    delegate->showHideLogUserAction();
    LogWindowController* first = delegate->logWindow.get();
    ASSERT_TRUE(first);
    mainQueue->runUntilIdle();
    EXPECT_TRUE(first->logTextView->toPlainText().contains(QStringLiteral("before the window")));
    EXPECT_TRUE(first->logTextView->isReadOnly());

    first->window()->close();
    Logger::shared().log(QStringLiteral("while closed"));
    mainQueue->runUntilIdle();
    delegate->showHideLogUserAction();
    EXPECT_EQ(delegate->logWindow.get(), first);
    EXPECT_TRUE(first->window()->isVisible());
    const QString text = first->logTextView->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("while closed")));
    EXPECT_EQ(text.count(QStringLiteral("before the window")), 1) << "the file is read once";
    // Scrolled to the newest line.
    EXPECT_EQ(first->logTextView->textCursor().position(),
        first->logTextView->document()->characterCount() - 1);
}

// Escape and Ctrl+W close the log window from its text, as they close the other windows that
// have no File menu of their own.
TEST_F(AppDelegateTest, EscapeAndControlWCloseTheLogWindow)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[]
        = { { Qt::Key_Escape, Qt::NoModifier }, { Qt::Key_W, Qt::ControlModifier } };
    for (const auto& [key, modifiers] : keys) {
        delegate->showHideLogUserAction();
        LogWindowController* log = delegate->logWindow.get();
        ASSERT_TRUE(log && log->window()->isVisible());
        QTest::keyClick(log->logTextView, key, modifiers);
        EXPECT_FALSE(log->window()->isVisible()) << key;
    }
}

// The launch runs its steps in a fixed order; with logging on, each step's log line shows it.
TEST_F(AppDelegateTest, TheLaunchRunsItsStepsInOrder)
{
    finishLaunching();
    const QStringList& lines = firstLaunchLines();

    const QStringList expected { QStringLiteral("AppDelegate  applicationWillFinishLaunching()"),
        QStringLiteral("AppDelegate  applicationDidFinishLaunching()"),
        QStringLiteral("SearchStartup  startup()"),
        QStringLiteral("DiskCatalogDataEngine  startup()"),
        QStringLiteral("ShowAppsCommandDataSource  startup()"),
        QStringLiteral("FinderSelection  FinderSelection()"),
        QStringLiteral("AgentLink  launchHotKeyStatusMenuSupportAppIfNeeded()"),
        QStringLiteral("AppDelegate  applicationDidFinishLaunching()") };
    qsizetype at = 0;
    for (const QString& step : expected) {
        const auto found = std::find_if(lines.begin() + at, lines.end(),
            [&](const QString& line) { return line.contains(step); });
        ASSERT_NE(found, lines.end()) << "missing or out of order: " << step.toStdString() << "\n"
                                      << lines.join(QString()).toStdString();
        at = found - lines.begin() + 1;
    }
}

TEST(DesktopEntry, TheInstalledEntryStartsTrawlerWithItsIcon)
{
    const auto entry = platform::DesktopEntry::read(QStringLiteral(TRAWLER_DESKTOP_ENTRY));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isApplication());
    EXPECT_EQ(entry->name, QStringLiteral("Trawler"));
    EXPECT_EQ(entry->icon, QStringLiteral("com.bluepine.Trawler"));
    EXPECT_EQ(entry->categories,
        (QStringList { QStringLiteral("Utility"), QStringLiteral("FileTools") }));
    const auto arguments = entry->launchArguments();
    ASSERT_TRUE(arguments);
    EXPECT_TRUE(arguments->constFirst().endsWith(QStringLiteral("/Trawler.app/Trawler")));
}

} // namespace
