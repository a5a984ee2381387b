#include "Dragnet/engines/DiskCatalogDataEngine.h"

#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/core/RememberedFolders.h"
#include "Platform/foundation/Paths.h"
#include "Platform/fs/MountTable.h"

#include <algorithm>
#include <chrono>

namespace trawler {

namespace {
    std::shared_future<bool> readyJournal()
    {
        std::promise<bool> ready;
        ready.set_value(true);
        return ready.get_future().share();
    }
} // namespace

platform::KernelFsEventJournal::Options DiskCatalogDataEngine::journalOptions()
{
    platform::KernelFsEventJournal::Options options;
    options.roots = journalRoots();
    // Our own log and cache writes would otherwise bring the caches folder into the catalog.
    options.ignoredPrefixes.push_back(platform::paths::appCacheDirectory().toStdString());
    return options;
}

// The home folder and the remembered folders, each tree once.
std::vector<std::string> DiskCatalogDataEngine::journalRoots()
{
    std::vector<std::string> candidates { platform::paths::homeDirectory().toStdString() };
    for (const QString& path : RememberedFolders().paths())
        candidates.push_back(path.toStdString());
    std::vector<std::string> roots;
    for (const std::string& candidate : candidates) {
        if (candidate.empty())
            continue;
        const bool covered = std::any_of(roots.begin(), roots.end(),
            [&](const std::string& root) { return platform::pathIsInside(candidate, root); });
        if (covered)
            continue;
        std::erase_if(roots,
            [&](const std::string& root) { return platform::pathIsInside(root, candidate); });
        roots.push_back(candidate);
    }
    return roots;
}

DiskCatalogDataEngine::DiskCatalogDataEngine(std::shared_ptr<DiskCatalogLister> lister,
    std::shared_ptr<platform::FsEventJournal> journal, std::shared_ptr<FinderWindows> finderWindows)
    : catalog_(lister ? std::move(lister) : DiskCatalogLister::system())
    , journal_(std::move(journal))
    , finderWindows_(std::move(finderWindows))
{
    if (journal_)
        journalStarted_ = readyJournal();
}

DiskCatalogDataEngine::~DiskCatalogDataEngine()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto token : observers_)
        center.removeObserver(token);
    stopEventsThread();
}

const std::shared_ptr<DiskCatalogDataEngine>& DiskCatalogDataEngine::shared()
{
    // Never released: replays and queued work may still be running when the process ends.
    static const auto* const instance
        = new std::shared_ptr<DiskCatalogDataEngine>(std::make_shared<DiskCatalogDataEngine>());
    return *instance;
}

void DiskCatalogDataEngine::startup()
{
    if (started_)
        return;
    started_ = true;
    Logger::LogFunc();
    // A replay started by hand before now must not see the journal change under it.
    waitForEventsThread();
    startJournal();
    const std::weak_ptr<DiskCatalogDataEngine> weak = weak_from_this();
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(
        center.addObserver(ApplicationNotifications::ApplicationDidBecomeActiveNotification,
            [weak](const platform::Notification& note) {
                if (auto engine = weak.lock())
                    engine->applicationDidBecomeActiveNotification(note);
            }));
    observers_.push_back(center.addObserver(FinderWindows::FinderOpenWindowsChangedNotification,
        [weak](const platform::Notification& note) {
            if (auto engine = weak.lock())
                engine->finderWindowsChanged(note);
        }));
}

void DiskCatalogDataEngine::startJournal()
{
    if (journal_)
        return;
    auto kernelJournal = std::make_shared<platform::KernelFsEventJournal>(journalOptions());
    journal_ = kernelJournal;
    // The metadata walk asks it whether anything changed before it walks again.
    platform::FsEventJournal::publish(kernelJournal);
    // Setting the watches over a large home takes a while: not on the main thread.
    std::packaged_task<bool()> start([kernelJournal] { return kernelJournal->start(); });
    journalStarted_ = start.get_future().share();
    journalStarter_ = std::thread(std::move(start));
}

void DiskCatalogDataEngine::applicationDidBecomeActiveNotification(const platform::Notification&)
{
    if (!eventsThreadSemaphore_.isIdle())
        return; // a replay is still running
    // The previous replay has given the flag back, so it is ending: collect its thread.
    if (eventsThread_.joinable())
        eventsThread_.join();
    eventsThread_ = std::thread([this] { eventsThreadEntry(); });
}

void DiskCatalogDataEngine::waitForEventsThread()
{
    if (eventsThread_.joinable())
        eventsThread_.join();
    // The shared engine is never destroyed: its journal's starter is collected here, at the
    // latest when the application quits.
    if (journalStarter_.joinable())
        journalStarter_.join();
}

void DiskCatalogDataEngine::stopEventsThread()
{
    // Only the main thread starts replays, so none begins between the stop and the join.
    if (journal_)
        journal_->stopReplays();
    waitForEventsThread();
    if (journal_)
        journal_->allowReplays();
}

void DiskCatalogDataEngine::stopCatalogWork()
{
    catalogWorkStopped_ = true;
    catalogsAccessQueue.cancelPending();
}

bool DiskCatalogDataEngine::waitForCatalogWorkToEnd(double timeoutSeconds)
{
    // Queued behind the running block: it runs once that one has ended.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> endedFuture = ended->get_future();
    catalogsAccessQueue.async([ended] { ended->set_value(); });
    return endedFuture.wait_for(std::chrono::duration<double>(timeoutSeconds))
        == std::future_status::ready;
}

void DiskCatalogDataEngine::eventsThreadEntry()
{
    // Without a working journal there is nothing to replay; `lastEventID` stays where it was,
    // so the next activation tries again from the same point.
    if (journal_ && journalStarted_.valid() && journalStarted_.get()) {
        const std::uint64_t since = lastEventID_.value_or(platform::FsEventJournal::sinceNow);
        lastEventID_ = journal_->replay(
            since, replayWindow, replayLatency, [this](const std::vector<std::string>& paths) {
                std::vector<std::string> kept;
                kept.reserve(paths.size());
                for (const std::string& path : paths) {
                    if (!platform::FsEventJournal::isSystemScratchPath(path))
                        kept.push_back(path);
                }
                addPathsToCatalog(kept, ContentSource::fsevents);
            });
    }
    eventsThreadSemaphore_.nolongerBusy();
}

void DiskCatalogDataEngine::finderWindowsChanged(const platform::Notification&)
{
    const auto windows = finderWindows_ ? finderWindows_ : FinderWindows::shared();
    addPathsToCatalog(windows->allOpenWindowURLs(), ContentSource::finder);
}

} // namespace trawler
