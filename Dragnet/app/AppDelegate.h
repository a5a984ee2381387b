#pragma once

#include "Dragnet/app/AgentLink.h"
#include "Platform/desktop/SingleInstance.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;

namespace trawler {

class FinderSelection;
class FinderWindows;
class HistoryMenuController;
class LogWindowController;
class QueryWindowController;
class SoftwareUpdater;

// What a version string says about the build: a "b" in it makes a beta, else an "a" an alpha;
// the badge takes "a" first, so "2.0 beta" is a prerelease badged ALPHA.
struct PrereleaseBuild {
    bool isPreRelease = false;
    // "ALPHA", "BETA" or empty.
    QString badge;

    static PrereleaseBuild forVersion(const std::optional<QString>& shortVersion);
};

// The application's delegate: the launch in its fixed order, activation (a query window is
// always there when the application comes forward), the end of the run, the application-wide
// menu commands of every query window, and the link to the menu-bar agent. One per process,
// made by `main` before the event loop runs; GUI thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1String HotKeyStatusMenuSupportAppBundleID
        = AgentLink::HotKeyStatusMenuSupportAppBundleID;
    static constexpr QLatin1String HotKeyStatusMenuSupportAppName
        = AgentLink::HotKeyStatusMenuSupportAppName;
    // The product's web page, a setting of the build; not a valid address: the item is disabled.
    static QString APP_SITE_URL;
    // Moving between two of the application's own windows makes it inactive for a moment; only
    // a longer inactivity counts as leaving it.
    static constexpr double resignActiveDelay = 0.3;

    explicit AppDelegate(AgentLink::Environment agentEnvironment = AgentLink::systemEnvironment());
    ~AppDelegate() override;

    // The delegate of this process; null before one is made and after it is gone.
    static AppDelegate* shared();

    // One instance per session: false when another instance owns the application's bus name
    // (it was asked to come forward and this process should end).
    bool claimSingleInstance();

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // Opens a query window when none is open. Also the answer to the agent's request.
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    // Another instance or the agent asked the application to come forward.
    void activateFromOutside();
    // The application's state as the window system reports it; turned into the became-active
    // and resigned-active notifications, debounced.
    void applicationStateChanged(Qt::ApplicationState state);
    bool isActive() const { return active; }

    // File > New Window: always one more window.
    void newDocument();

    // The application-wide menu commands.
    void showPreferencesAction();
    void visitWebsiteAction();
    void toggleAutomaticCheckForUpdates();
    void showHideLogUserAction();
    // Enables the item and gives the update item its check mark.
    bool validateMenuItem(QAction* item);

    // Settles the agent and its login item after the agent settings; tells a running agent.
    void activateOrQuitHotKeyStatusMenuSupportApp();
    void tellHotKeyStatusMenuSupportAppPrefsChanged();

    // The preference window shows itself through this hook, which its owner fills; until then
    // Edit > Preferences… is disabled.
    void setShowPreferences(std::function<void()> show);

    // Connects the application-wide commands and the menu controllers of a new query window
    // (before it shows).
    void queryWindowDidLoad(QueryWindowController& window);

    bool isPreReleaseVersion = false;
    QString prereleaseBadge;
    std::unique_ptr<LogWindowController> logWindow;
    std::shared_ptr<SoftwareUpdater> updater;
    HistoryMenuController* historyMenuController = nullptr;
    // Set before the launch: the file-manager windows the application reads in place of the
    // watcher's.
    std::shared_ptr<FinderWindows> finderWindows;
    AgentLink agentLink;

private:
    void configurePrereleaseBuildIfNeeded();
    void becameActive();
    void raiseFrontQueryWindow();
    static bool siteURLIsValid();

    std::function<void()> showPreferences;
    std::unique_ptr<platform::SingleInstance> singleInstance;
    std::shared_ptr<FinderSelection> finderSelection;
    std::uint64_t ensureWindowObserver = 0;
    bool active = false;
    bool launched = false;
    bool terminated = false;
};

} // namespace trawler
