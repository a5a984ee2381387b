#include "Dragnet/app/ApplicationStartup.h"

#include "Dragnet/app/AppDelegate.h"
#include "Dragnet/commands/ShowAppsCommandDataSource.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/results/UINodeIconCache.h"
#include "Platform/dispatch/WorkerThreads.h"

#include <QApplication>
#include <QIcon>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

namespace trawler {

namespace {
    std::atomic<bool> workOutlived { false };

    // The delegate made here when `main` made none; it lives until the process ends.
    AppDelegate* delegateForThisProcess()
    {
        if (AppDelegate* delegate = AppDelegate::shared())
            return delegate;
        static AppDelegate* made = new AppDelegate();
        return made;
    }
} // namespace

void ApplicationStartup::applicationDidFinishLaunching(const Options& options)
{
    AppDelegate* delegate = delegateForThisProcess();
    if (options.finderWindows)
        delegate->finderWindows = options.finderWindows;
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
}

void ApplicationStartup::applicationWillTerminate()
{
    delegateForThisProcess()->applicationWillTerminate();
}

void ApplicationStartup::prepareWindowSystem()
{
    // Without a desktop session (offscreen, bare X servers) the icon theme is empty or the bare
    // "hicolor", which lacks folders and file kinds; a theme the desktop chose is kept.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Rows take their icons from it on other threads; only here can it draw the folder icons.
    UINodeIconCache::shared();
}

void ApplicationStartup::closeWindowsAndStopSearches()
{
    // Windows closed in the last turn of the event loop are still waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Copied: a closing window leaves the list.
    const auto windows = QueryWindowController::allQueryWindows();
    for (QueryWindowController* window : windows)
        delete window;
    ShowAppsCommandDataSource::shared()->searchShouldStop();
    const auto& catalog = DiskCatalogDataEngine::shared();
    catalog->stopEventsThread();
    catalog->stopCatalogWork();
    // Stopped searches end at their next look at the stop flag, a catalog pass before its next
    // folder; a walk blocked on a hung network volume is not waited for longer than this.
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(workerThreadsDeadline));
    const bool searchesEnded = platform::WorkerThreads::joinAll(workerThreadsDeadline);
    const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
    const bool catalogEnded = catalog->waitForCatalogWorkToEnd(std::max(0.0, left.count()));
    if (!searchesEnded)
        Logger::shared().log(QStringLiteral("Quitting with %1 search thread(s) still running")
                                 .arg(platform::WorkerThreads::runningCount()));
    if (!catalogEnded)
        Logger::shared().log(QStringLiteral("Quitting while the disk catalog is still listing"));
    workOutlived = !searchesEnded || !catalogEnded;
}

bool ApplicationStartup::workOutlivedTheStop() { return workOutlived; }

} // namespace trawler
