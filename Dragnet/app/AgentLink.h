#pragma once

#include "Platform/desktop/DetachedProcess.h"

#include <QLatin1String>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace trawler {

// The application's side of its link with the menu-bar agent TrawlerHelper, which lives inside
// the application folder (Contents/Resources/TrawlerHelper.app/TrawlerHelper). The agent counts
// as running while it owns its bus name, or while the process this link started has not ended
// (an agent needs a moment before it claims its name); it is quit through its Quit call, the
// process this link started is ended too, and it is kept among the login items while either of
// its two settings is on.
//
// Quitting never waits for the agent: the Quit call is sent and its answer is not awaited. An
// agent on its way out (one sent Quit, or a process of this link's that was ended) still holds
// its name for a moment; a launch asked for meanwhile waits until it has let the name go, so the
// settings' last state decides however fast they change: once settled, one agent runs while
// either setting is on, none while both are off.
//
// The application delegate calls `activateOrQuitHotKeyStatusMenuSupportApp` at start-up and at
// termination; the General preference pane calls it after each change, followed by
// `tellHotKeyStatusMenuSupportAppPrefsChanged`. Main thread only.
class AgentLink {
public:
    static constexpr QLatin1String HotKeyStatusMenuSupportAppBundleID { TRAWLER_HELPER_BUNDLE_ID };
    static constexpr QLatin1String HotKeyStatusMenuSupportAppName { "TrawlerHelper" };

    // The distributed notifications between the two programs.
    static constexpr QLatin1String PreferencesChangedNotification {
        "com.bluepine.TrawlerPreferencesChanged"
    };
    static constexpr QLatin1String EnsureQueryWindowIsOpenNotification {
        "com.bluepine.Trawler.EnsureQueryWindowIsOpen"
    };

    // The settings that decide whether the agent runs.
    static constexpr QLatin1String ShowInMenuBar { "showInMenuBar" };
    static constexpr QLatin1String BringToFrontHotKey { "bringToFrontHotKey" };

    // What the link reaches of the outside world; tests replace parts of it.
    struct Environment {
        // The application folder.
        QString bundlePath;
        // Starts `program` detached, with no arguments; null with `error` set when it cannot.
        std::function<std::unique_ptr<platform::DetachedProcess>(
            const QString& program, QString& error)>
            launch;
        // Shows a failed launch to the user (a modal alert).
        std::function<void(const QString& message, const QString& details)> showAlert;
    };
    static Environment systemEnvironment();

    explicit AgentLink(Environment environment = systemEnvironment());
    ~AgentLink();
    AgentLink(const AgentLink&) = delete;
    AgentLink& operator=(const AgentLink&) = delete;

    // Launches the agent and adds its login item when "bringToFrontHotKey" or "showInMenuBar"
    // is on; otherwise quits it and removes every login item of it.
    void activateOrQuitHotKeyStatusMenuSupportApp();
    // The agent's folder inside the application folder; none when it is not there.
    std::optional<QString> hotKeyStatusMenuSupportAppPath() const;
    // The agent's program inside that folder.
    std::optional<QString> hotKeyStatusMenuSupportAppExecutablePath() const;
    void launchHotKeyStatusMenuSupportAppIfNeeded();
    void quitHotKeyStatusMenuSupportApp();
    // Tells a running agent to read its settings again. Settings are written to disk as they
    // are set, so the agent never reads the values from before the change.
    void tellHotKeyStatusMenuSupportAppPrefsChanged();

    static bool isHotKeyStatusMenuSupportAppRunning();

    // Waits for the agents sent Quit to answer, each for two seconds at most: at termination, so
    // that the requests are out before the application ends.
    void waitForQuitRequests();

private:
    struct Departures;
    // Whether an agent is on its way out and still holds the bus name (or may still take it).
    bool agentIsDeparting();
    void watchDepartures();
    void departureProgressed();

    Environment environment_;
    // The agent this link started last; kept until it is quit.
    std::unique_ptr<platform::DetachedProcess> launched_;
    std::unique_ptr<Departures> departures_;
};

} // namespace trawler
