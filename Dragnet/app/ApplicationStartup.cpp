#include "Dragnet/app/ApplicationStartup.h"

#include "Dragnet/app/AgentLink.h"

#include "Dragnet/commands/SearchStartup.h"
#include "Dragnet/commands/ShowAppsCommandDataSource.h"
#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/FinderWindows.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/results/UINodeIconCache.h"
#include "Platform/dispatch/WorkerThreads.h"
#include "Platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QIcon>

namespace trawler {

namespace {
    bool& launched()
    {
        static bool value = false;
        return value;
    }

    // Without a desktop session (offscreen, bare X servers) the icon theme is empty or the bare
    // "hicolor", which lacks folders and file kinds; a theme the desktop chose is kept.
    void installIconThemeFallbacks()
    {
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    }

    void postActivationNotifications()
    {
        QObject::connect(
            qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState state) {
                auto& center = platform::NotificationCenter::defaultCenter();
                if (state == Qt::ApplicationActive)
                    center.post(ApplicationNotifications::ApplicationDidBecomeActiveNotification);
                else
                    center.post(ApplicationNotifications::ApplicationDidResignActiveNotification);
            });
    }
} // namespace

void ApplicationStartup::applicationDidFinishLaunching(const Options& options)
{
    if (launched())
        return;
    launched() = true;
    installIconThemeFallbacks();
    // Rows take their icons from it on other threads; only here can it draw the folder icons.
    UINodeIconCache::shared();
    if (options.finderWindows)
        FinderWindows::setShared(options.finderWindows);
    postActivationNotifications();
    SearchStartup::startup();
    // After the settings are registered and the agent's two are written where absent.
    AgentLink().activateOrQuitHotKeyStatusMenuSupportApp();
}

void ApplicationStartup::applicationWillTerminate()
{
    Logger::LogFunc();
    // The agent outlives the application while a setting wants it; otherwise it goes too.
    AgentLink().activateOrQuitHotKeyStatusMenuSupportApp();
    // Windows closed in the last turn of the event loop are still waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Copied: a closing window leaves the list.
    const auto windows = QueryWindowController::allQueryWindows();
    for (QueryWindowController* window : windows)
        delete window;
    ShowAppsCommandDataSource::shared()->searchShouldStop();
    DiskCatalogDataEngine::shared()->waitForEventsThread();
    // Stopped searches end at their next look at the stop flag; a walk blocked on a hung network
    // volume is not waited for longer than this.
    if (!platform::WorkerThreads::joinAll(workerThreadsDeadline))
        Logger::shared().log(QStringLiteral("Quitting with %1 search thread(s) still running")
                                 .arg(platform::WorkerThreads::runningCount()));
}

} // namespace trawler
