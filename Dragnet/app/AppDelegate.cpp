/*
 * Carries the application from launch to termination and ties its query windows to what they
 * share. Launch first settles the build's prerelease state, then prepares icons, settings and data
 * sources, and only then the menu-bar agent, whose wish to run is read from those settings.
 * Window-system state changes pass through a delay before they become activation notices, and an
 * activation that finds no query window opens one. Each new query window reaches the living
 * delegate through a handler registered once per process, and has its menus connected there.
 * Termination settles the agent again before windows close and searches stop.
 */
#include "Dragnet/app/AppDelegate.h"
#include "Dragnet/app/PreferencesWindowController.h"

#include "Dragnet/app/ApplicationStartup.h"
#include "Dragnet/app/FinderSelection.h"
#include "Dragnet/app/HistoryMenuController.h"
#include "Dragnet/app/LogWindowController.h"
#include "Dragnet/app/ScriptingMenuController.h"
#include "Dragnet/app/SharingMenuController.h"
#include "Dragnet/app/SoftwareUpdater.h"
#include "Dragnet/commands/SearchStartup.h"
#include "Dragnet/core/AppShouldLog.h"
#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "Dragnet/querywindow/SelectionCommands.h"
#include "Platform/desktop/DesktopServices.h"
#include "Platform/foundation/DistributedNotificationCenter.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Toolbelt/FoundationExtensions.h"
#include "TrawlerVersion.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QUrl>
#include <QWidget>

namespace trawler {

QString AppDelegate::APP_SITE_URL = QStringLiteral(TRAWLER_SITE_URL);

namespace {
    // Hands out a reference, so the constructor and destructor can assign the pointer through the
    // call while `shared()` only reads it.
    AppDelegate*& current()
    {
        static AppDelegate* delegate = nullptr;
        return delegate;
    }

    // One key for scheduling and cancelling: a return to the active state finds the pending
    // resignation by it.
    const std::string resignActiveKey = "AppDelegate.resignActive";

    // Query windows are made by their own library, which cannot see this one: every new window
    // comes here to have its application-wide commands connected, by whichever delegate lives.
    void registerWindowHandlerOnce()
    {
        // The handler outlives the delegate that registered it and looks up the current one on
        // each call. Registering again for a second delegate would connect every menu command of a
        // new window twice, so one click on New Window would open two.
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        QueryWindowController::addWindowDidLoadHandler([](QueryWindowController& window) {
            if (AppDelegate* delegate = AppDelegate::shared())
                delegate->queryWindowDidLoad(window);
        });
    }
} // namespace

// The letters are looked for anywhere in the text and in lower case only: "2.0b3" gives BETA,
// "2.0a1" gives ALPHA, while "2.0" and "2.0B3" count as releases. No version at all also counts as
// a release, with an empty badge.
PrereleaseBuild PrereleaseBuild::forVersion(const std::optional<QString>& shortVersion)
{
    PrereleaseBuild build;
    if (!shortVersion)
        return build;
    const QString& version = *shortVersion;
    build.isPreRelease = version.contains(QLatin1Char('b')) || version.contains(QLatin1Char('a'));
    if (version.contains(QLatin1Char('a')))
        build.badge = QStringLiteral("ALPHA");
    else if (version.contains(QLatin1Char('b')))
        build.badge = QStringLiteral("BETA");
    return build;
}

// The application object must exist already, since its state signal is connected here. The history
// controller is one for the whole process; each window later adds its own menu to it.
AppDelegate::AppDelegate(AgentLink::Environment agentEnvironment)
    : updater(std::make_shared<SoftwareUpdater>())
    , agentLink(std::move(agentEnvironment))
{
    setObjectName(QStringLiteral("AppDelegate"));
    current() = this;
    historyMenuController = new HistoryMenuController(this);
    historyMenuController->awakeFromNib();
    registerWindowHandlerOnce();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
        &AppDelegate::applicationStateChanged);
}

// An observer id of 0 means the launch never got as far as adding one. The shared pointer is
// cleared only if it still points here, so a delegate made later stays reachable.
AppDelegate::~AppDelegate()
{
    GCDAdditions::cancelOperation(resignActiveKey);
    if (ensureWindowObserver)
        platform::DistributedNotificationCenter::defaultCenter().removeObserver(
            ensureWindowObserver);
    if (current() == this)
        current() = nullptr;
}

AppDelegate* AppDelegate::shared() { return current(); }

// The claim object is made on the first call and kept as a member, so further calls claim through
// the same one. Every role but Secondary lets this process go on.
bool AppDelegate::claimSingleInstance()
{
    if (!singleInstance) {
        QPointer<AppDelegate> self(this);
        singleInstance = std::make_unique<platform::SingleInstance>([self] {
            if (self)
                self->activateFromOutside();
        });
    }
    return singleInstance->claim() != platform::SingleInstance::Role::Secondary;
}

// Has to run before query windows load, as they read `isPreReleaseVersion` to decide on the debug
// menu. Logging is only ever switched on here: a release build leaves `appShouldLog` as it was. An
// empty version text is passed on as no version.
void AppDelegate::configurePrereleaseBuildIfNeeded()
{
    std::optional<QString> version;
    const QString text = toolbelt::bundleVersionShort();
    if (!text.isEmpty())
        version = text;
    const PrereleaseBuild build = PrereleaseBuild::forVersion(version);
    if (build.isPreRelease) {
        appShouldLog = true;
        isPreReleaseVersion = true;
    }
    // In place of a dock badge: the window system shows this name after every window's title.
    if (!build.badge.isEmpty()) {
        prereleaseBadge = build.badge;
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Trawler ") + prereleaseBadge);
    }
    if (appShouldLog)
        Logger::shared().log(QStringLiteral("\n"));
}

void AppDelegate::applicationWillFinishLaunching()
{
    configurePrereleaseBuildIfNeeded();
    Logger::LogFunc();
}

// The order matters: the agent is settled after `SearchStartup::startup()`, because the choice
// between launching and quitting it reads the settings prepared there. `launched` is set before
// the work, so a repeated or nested call does nothing and no second observer is added.
void AppDelegate::applicationDidFinishLaunching()
{
    if (launched)
        return;
    launched = true;
    Logger::LogFunc();
    ApplicationStartup::prepareWindowSystem();
    // Preference defaults and the agent's two settings, remembered folders, ignore list, the
    // disk catalog and the installed applications, in that order.
    SearchStartup::startup();
    // The disk catalog and the location menu read the file manager's windows from here on.
    if (finderWindows)
        FinderWindows::setShared(finderWindows);
    else
        finderSelection = FinderSelection::shared();
    // The file-URL send type needs no registration: the results offer text/uri-list on the
    // clipboard and in drags themselves.
    activateOrQuitHotKeyStatusMenuSupportApp();
    Logger::LogFunc();
    QPointer<AppDelegate> self(this);
    // The id is kept for the destructor to remove the observer. The agent's request only makes
    // sure a window exists; it does not raise one that is already open.
    ensureWindowObserver = platform::DistributedNotificationCenter::defaultCenter().addObserver(
        AgentLink::EnsureQueryWindowIsOpenNotification, [self] {
            if (self)
                self->applicationDidBecomeActive();
        });
}

void AppDelegate::applicationDidBecomeActive()
{
    if (QueryWindowController::allQueryWindows().empty())
        QueryWindowController::newQueryWindow();
}

// A window is opened first if need be, so that there is one to raise.
void AppDelegate::activateFromOutside()
{
    applicationDidBecomeActive();
    raiseFrontQueryWindow();
}

void AppDelegate::raiseFrontQueryWindow()
{
    QWidget* front = nullptr;
    // While another program is in front there is no active window, and the active one may also be
    // no query window, such as the log. The last entry of the window list is taken then.
    if (auto* window = QueryWindowController::controllerOf(QApplication::activeWindow()))
        front = window->window();
    else if (!QueryWindowController::allQueryWindows().empty())
        front = QueryWindowController::allQueryWindows().back()->window();
    if (!front)
        return;
    // `show()` alone would leave a minimized window minimized.
    if (front->isMinimized())
        front->showNormal();
    front->show();
    front->raise();
    front->activateWindow();
    // Called forward to search again: what is typed replaces the last query.
    if (auto* window = QueryWindowController::controllerOf(front))
        if (auto* content = window->contentController())
            content->selectQueryText();
}

// Becoming active takes effect at once, becoming inactive only after `resignActiveDelay`. With the
// delay at 0.3, a return after 0.2 cancels the pending resignation and `active` never changes, so
// nothing is posted; a return after 0.5 comes after the resigned notice and posts a new
// became-active one.
void AppDelegate::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        // Back before the inactivity counted: still the same activation.
        GCDAdditions::cancelOperation(resignActiveKey);
        if (!active)
            becameActive();
        return;
    }
    // Inactive states reported before the first activation schedule nothing, so a resigned notice
    // always has a became-active one before it.
    if (!active)
        return;
    QPointer<AppDelegate> self(this);
    GCDAdditions::cancelPreviousThenPerform(resignActiveKey, resignActiveDelay, [self] {
        if (!self || !self->active)
            return;
        // Changed before posting, so that observers asking `isActive()` already get the new
        // answer.
        self->active = false;
        platform::NotificationCenter::defaultCenter().post(
            ApplicationNotifications::ApplicationDidResignActiveNotification);
    });
}

// Observers hear of the activation before a missing query window is opened.
void AppDelegate::becameActive()
{
    active = true;
    platform::NotificationCenter::defaultCenter().post(
        ApplicationNotifications::ApplicationDidBecomeActiveNotification);
    applicationDidBecomeActive();
}

// The agent is settled by its settings, not simply quit: it stays when either one is on. Waiting
// comes after that, as only then has any Quit call been sent. `terminated` makes a second call
// harmless to the windows and searches already stopped.
void AppDelegate::applicationWillTerminate()
{
    if (terminated)
        return;
    terminated = true;
    Logger::LogFunc();
    activateOrQuitHotKeyStatusMenuSupportApp();
    agentLink.waitForQuitRequests();
    if (PreferencesWindowController* preferences = PreferencesWindowController::shared())
        preferences->window()->close();
    ApplicationStartup::closeWindowsAndStopSearches();
}

void AppDelegate::newDocument() { QueryWindowController::newQueryWindow(); }

// Windows already open are updated here; later ones take the state in `queryWindowDidLoad`. An
// empty function disables the item again.
void AppDelegate::setShowPreferences(std::function<void()> show)
{
    showPreferences = std::move(show);
    for (QueryWindowController* window : QueryWindowController::allQueryWindows()) {
        if (auto* menus = window->menus())
            menus->preferencesAction->setEnabled(bool(showPreferences));
    }
}

void AppDelegate::showPreferencesAction()
{
    // Calling an empty `std::function` would throw.
    if (showPreferences)
        showPreferences();
}

// The scheme is checked separately because a relative address is valid to `QUrl`: "trawler/help"
// passes `isValid()` but has no scheme, and is refused.
bool AppDelegate::siteURLIsValid()
{
    const QUrl url(APP_SITE_URL, QUrl::StrictMode);
    return !APP_SITE_URL.isEmpty() && url.isValid() && !url.scheme().isEmpty();
}

void AppDelegate::visitWebsiteAction()
{
    if (!siteURLIsValid())
        return;
    platform::desktopServices()->openUrl(QUrl(APP_SITE_URL, QUrl::StrictMode));
}

// Flips the updater's own value rather than reading the clicked item. Other windows' check marks
// catch up when their Help menu next opens.
void AppDelegate::toggleAutomaticCheckForUpdates()
{
    if (!updater)
        return;
    updater->setAutomaticallyChecksForUpdates(!updater->automaticallyChecksForUpdates());
}

void AppDelegate::showHideLogUserAction()
{
    if (!logWindow)
        logWindow = std::make_unique<LogWindowController>();
    logWindow->showWindow();
}

bool AppDelegate::validateMenuItem(QAction* item)
{
    if (item && updater && item->property("automaticCheckForUpdatesItem").toBool()) {
        item->setCheckable(true);
        // `setChecked` emits `toggled`, not `triggered`, so refreshing the mark does not flip the
        // setting.
        item->setChecked(updater->automaticallyChecksForUpdates());
    }
    return true;
}

void AppDelegate::activateOrQuitHotKeyStatusMenuSupportApp()
{
    agentLink.activateOrQuitHotKeyStatusMenuSupportApp();
}

void AppDelegate::tellHotKeyStatusMenuSupportAppPrefsChanged()
{
    agentLink.tellHotKeyStatusMenuSupportAppPrefsChanged();
}

void AppDelegate::queryWindowDidLoad(QueryWindowController& window)
{
    QueryWindowMenuBar* menus = window.menus();
    QueryWindowContentController* content = window.contentController();
    if (!menus || !content)
        return;

    connect(menus->newWindowAction, &QAction::triggered, this, &AppDelegate::newDocument);
    // Queued, so the event loop is told to end only after the menu has finished handling the
    // click.
    connect(menus->quitAction, &QAction::triggered, qApp, &QCoreApplication::quit,
        Qt::QueuedConnection);
    menus->preferencesAction->setEnabled(bool(showPreferences));
    connect(
        menus->preferencesAction, &QAction::triggered, this, &AppDelegate::showPreferencesAction);

    menus->websiteAction->setEnabled(siteURLIsValid());
    connect(menus->websiteAction, &QAction::triggered, this, &AppDelegate::visitWebsiteAction);
    QAction* updates = menus->checkForUpdatesAutomaticallyAction;
    // The mark by which `validateMenuItem` knows this item, so it must be set before the call
    // below.
    updates->setProperty("automaticCheckForUpdatesItem", true);
    updates->setEnabled(true);
    validateMenuItem(updates);
    connect(updates, &QAction::triggered, this, &AppDelegate::toggleAutomaticCheckForUpdates);
    // Refreshed at each opening, since the setting may have been toggled from another window.
    connect(menus->helpMenu, &QMenu::aboutToShow, this,
        [this, updates] { updates->setEnabled(validateMenuItem(updates)); });
    menus->showLogAction->setEnabled(true);
    connect(menus->showLogAction, &QAction::triggered, this, &AppDelegate::showHideLogUserAction);
    if (isPreReleaseVersion)
        menus->debugMenu->menuAction()->setVisible(true);

    historyMenuController->addHistoryMenu(menus->historyMenu);

    // Unlike the history controller, the scripting and sharing controllers are made anew for each
    // window, around its own content.
    auto* scripts = new ScriptingMenuController(content);
    scripts->delegate.reset(content);
    scripts->menu = window.scriptingMenu;
    scripts->becomeDelegateOf(window.scriptingMenu);
    scripts->createExamples();
    scripts->buildMenu();

    auto* sharing = new SharingMenuController(content);
    sharing->delegate.reset(content);
    sharing->becomeDelegateOf(window.sharingMenu);
    QMenu* sharingSubMenu = content->selectionCommands().selectionCommandsSharingSubMenu();
    // The selection commands may hand back the window's own sharing menu, which already has this
    // controller; it is not attached twice.
    if (sharingSubMenu != window.sharingMenu)
        sharing->becomeDelegateOf(sharingSubMenu);
}

} // namespace trawler
