#pragma once

#include "Dragnet/core/FinderWindows.h"
#include "Dragnet/engines/DiskCatalog.h"
#include "Dragnet/store/SearchResult.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/fs/FsEventJournal.h"
#include "Toolbelt/DispatchSemaphore.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trawler {

class QueryContainer;

// An in-memory index of the folders the user has recently had in view: folders shown in the
// file manager, folders the file-event journal reported as changed, folders just above earlier
// search results, the Desktop and the remembered folders. A search for a name word is answered
// from it at once, while the slower engines are still walking the disks. Nothing is written to
// disk; every launch starts empty.
//
// The engine feeds a `DiskCatalog` (the records and their search) from its event sources. All
// catalog state (the records, the folders waiting to be listed, the budgets) is read and written
// only by blocks on `catalogsAccessQueue`; the members that say "on the queue" must be called
// from such a block. The engine must not be destroyed on its own queue.
class DiskCatalogDataEngine : public std::enable_shared_from_this<DiskCatalogDataEngine> {
public:
    // A pass lists budgeted folders for at most this long...
    static constexpr double passTimeBudget = 5.0;
    // ...and only while the catalog's estimate is not above this (48 MiB).
    static constexpr std::int64_t passSizeBudget = 0x3000000;
    // The purge keeps the newest records (file-manager folders aside) within this (12 MiB).
    static constexpr std::int64_t purgeSizeLimit = 0xC00000;
    // A burst of queued folders is listed this long after its last request.
    static constexpr double catalogDelay = 1.0;
    // Each activation replays the journal for this long, gathered into calls this far apart.
    static constexpr double replayWindow = 5.0;
    static constexpr double replayLatency = 1.0;

    // The limits a pass and the purge work within; the constants above unless a test narrows
    // them.
    struct Budgets {
        double passTime = passTimeBudget;
        std::int64_t passSize = passSizeBudget;
        std::int64_t purgeSize = purgeSizeLimit;
    };

    // Null arguments take the real file system, a kernel journal made by `startup()` and the
    // installed file-manager windows.
    explicit DiskCatalogDataEngine(std::shared_ptr<DiskCatalogLister> lister = nullptr,
        std::shared_ptr<platform::FsEventJournal> journal = nullptr,
        std::shared_ptr<FinderWindows> finderWindows = nullptr);
    ~DiskCatalogDataEngine();
    DiskCatalogDataEngine(const DiskCatalogDataEngine&) = delete;
    DiskCatalogDataEngine& operator=(const DiskCatalogDataEngine&) = delete;

    // The one catalog of the application, made on first use; never released.
    static const std::shared_ptr<DiskCatalogDataEngine>& shared();

    // --- Event sources (main thread) ---

    // Logs, starts the file-event journal (unless one was given) over the home folder and the
    // remembered folders, and observes the application's activation and the file-manager
    // windows. Once; later calls do nothing.
    void startup();
    // Starts a replay of the journal on a thread of its own unless one is still running.
    void applicationDidBecomeActiveNotification(const platform::Notification& notification);
    // Queues the folders of all open file-manager windows.
    void finderWindowsChanged(const platform::Notification& notification);
    // The replay thread's body: replays the journal from `lastEventID()` and frees the busy flag.
    void eventsThreadEntry();
    // Waits until no replay thread is running, and the journal has started.
    void waitForEventsThread();
    // Ends a running replay at once (what it gathered is still catalogued) and waits for its
    // thread, as `waitForEventsThread()`: for quitting, which must not wait out a replay's window.
    // Later activations replay as before.
    void stopEventsThread();
    // What the journal made by `startup()` watches: the home folder and the remembered folders,
    // each tree once, the application's caches folder left out.
    static platform::KernelFsEventJournal::Options journalOptions();

    // --- Quitting ---

    // For quitting, for good: the work queued for the catalog is dropped, a running pass ends
    // before its next folder, and work queued later does nothing. Returns at once.
    void stopCatalogWork();
    // After `stopCatalogWork()`: waits up to `timeoutSeconds` for the block running on the queue
    // to end; false when it still runs (a listing blocked on a hung volume).
    bool waitForCatalogWorkToEnd(double timeoutSeconds);
    bool catalogWorkStopped() const { return catalogWorkStopped_; }

    // --- Feeding from search results ---

    // Any thread: queues the folders above the results' paths for listing before the next
    // catalog search.
    void addSearchResults(const std::vector<SearchResult>& results);
    // On the queue: adds the folder two levels above `path` to the folders waiting to be listed
    // unless a waiting folder's text is a prefix of it (then false), dropping the waiting
    // folders whose text it is a prefix of.
    bool addSearchResultPathToCatalog(const std::string& path);

    // --- The records (on the queue) ---

    // Lists the folder into a record of the catalog (`DiskCatalog::addFolderItemToCatalog`).
    void addFolderItemToCatalog(const std::string& path, ContentSource source)
    {
        catalog_.addFolderItemToCatalog(path, source);
    }
    // The catalog, oldest record first.
    const std::deque<DiskCatalogContentSet>& contentSets() const { return catalog_.contentSets(); }

    // --- Feeding and purge ---

    // Any thread: queues the folders (except "/", system, hidden and in-package ones, and those
    // already waiting) and runs a catalog pass `catalogDelay` after the last call of a burst.
    void addPathsToCatalog(const std::vector<std::string>& paths, ContentSource source);
    // Queues a catalog pass: purge, remembered folders, file-manager folders, then the newest
    // event folders within the budgets; whatever is left waiting is dropped.
    void catalogRecentPaths();
    // Queues the listing of the folders from search results, newest first, within the budgets.
    void catalogSearchResultPaths();
    // On the queue: lists the Desktop and every remembered folder.
    void processRememberedFolderItems();
    // On the queue: removes the oldest records beyond the purge budget (file-manager records are
    // kept and moved behind the others).
    void purge() { catalog_.purge(budgets_.purgeSize); }
    // On the queue: the estimate of all records.
    std::int64_t contentSize() const { return catalog_.contentSize(); }

    // --- Search (on the queue) ---

    // The catalogued items whose name or full path holds `word` (`DiskCatalog::searchFor`).
    std::vector<SearchResult> searchFor(const QString& word, const QueryContainer& query)
    {
        return catalog_.searchFor(word, query);
    }

    // Where the next replay starts. Written by the replay thread: read it after
    // `waitForEventsThread()`.
    std::optional<std::uint64_t> lastEventID() const { return lastEventID_; }

private:
    friend struct DiskCatalogDataEngineTestPeer;

    void listSearchResultFolders();
    void runCatalogPass();
    bool budgetsAllowAnother(double startedAt) const;
    void startJournal();
    static std::vector<std::string> journalRoots();

    // Set once, by `stopCatalogWork()`; read by the blocks on the queue.
    std::atomic<bool> catalogWorkStopped_ { false };
    // Written only by the replay thread.
    std::optional<std::uint64_t> lastEventID_;
    // Held while a replay thread runs.
    toolbelt::DispatchSemaphore eventsThreadSemaphore_;

    // On the queue only, from here to `waitingPaths_`.
    DiskCatalog catalog_;
    // Folders above search results waiting to be listed; no entry's text begins with another's.
    std::vector<std::string> pathsFromSearchResults_;
    // Folders from file-manager windows and file events waiting to be listed, each path once.
    std::vector<PathAndSource> pathsToCatalog_;
    // The limits of a pass and of the purge; a test narrows them before the engine is shared.
    Budgets budgets_;
    // The paths of `pathsToCatalog_`, so that a burst of events is queued in linear time.
    std::unordered_set<std::string> waitingPaths_;

    std::shared_ptr<platform::FsEventJournal> journal_;
    std::shared_future<bool> journalStarted_;
    std::thread journalStarter_;
    std::shared_ptr<FinderWindows> finderWindows_;
    std::vector<platform::NotificationCenter::Token> observers_;
    bool started_ = false;
    std::thread eventsThread_;

public:
    // Runs every read and write of the catalog, one block at a time. Declared last: it is
    // destroyed first and runs what is still queued while the rest of the engine exists.
    platform::SerialQueue catalogsAccessQueue { "DiskCatalogDataEngine catalogsAccessQueue" };
};

} // namespace trawler
