#pragma once

#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/core/FinderWindows.h"
#include "Dragnet/engines/DiskCatalogContentSet.h"
#include "Dragnet/engines/DiskCatalogLister.h"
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
// All catalog state (`contentSets`, `pathsFromSearchResults`, `pathsToCatalog`) is read and
// written only by blocks on `catalogsAccessQueue`; the members that say "on the queue" must be
// called from such a block. The engine must not be destroyed on its own queue.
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
    // The replay thread's body: replays the journal from `lastEventID` and frees the busy flag.
    void eventsThreadEntry();
    // Waits until no replay thread is running.
    void waitForEventsThread();
    // What the journal made by `startup()` watches: the home folder and the remembered folders,
    // each tree once, the application's caches folder left out.
    static platform::KernelFsEventJournal::Options journalOptions();

    // --- Feeding from search results ---

    // Any thread: queues the folders above the results' paths for listing before the next
    // catalog search.
    void addSearchResults(const std::vector<SearchResult>& results);
    // On the queue: adds the folder two levels above `path` to `pathsFromSearchResults`
    // unless a waiting folder's text is a prefix of it (then false), dropping the waiting
    // folders whose text it is a prefix of.
    bool addSearchResultPathToCatalog(const std::string& path);

    // --- Listing (on the queue) ---

    // Lists the folder (a file-manager folder with its subfolders, one level deep) into a new
    // record that replaces the folder's old one at the end of `contentSets`; a listing that
    // keeps nothing changes nothing.
    void addFolderItemToCatalog(const std::string& path, ContentSource source);
    // Keeps the entries that are not system, hidden, in a package or named "...itc": by name
    // and file id when `fileIDBased`, else whole.
    void addFoundItems(
        const std::vector<FSItemAndAttrs>& items, DiskCatalogContentSet& to, bool fileIDBased);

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
    // On the queue: removes the oldest records beyond `purgeSizeLimit` (file-manager records are
    // kept and moved behind the others).
    void purge();
    // On the queue: the estimate of all records.
    std::int64_t contentSize() const;

    // --- Search (on the queue) ---

    // The catalogued items whose name (id-based) or full path (whole entries) holds `word`, of
    // the records whose folder lies in the query's location; whole entries are reported only
    // while something still exists at their path.
    std::vector<SearchResult> searchFor(const QString& word, const QueryContainer& query);
    // The names whose lower-cased form holds `loweredWord` (UTF-8), with their ids.
    static std::unordered_map<std::string, std::vector<std::uint64_t>> findfileSystemItems(
        const std::unordered_map<std::string, std::vector<std::uint64_t>>& fileSystemItems,
        std::string_view loweredWord);

    // Where the next replay starts; written only by the replay thread.
    std::optional<std::uint64_t> lastEventID;
    // Held while a replay thread runs.
    toolbelt::DispatchSemaphore eventsThreadSemaphore;
    // The catalog, oldest record first. (A deque: records are large, and a vector's spare
    // capacity would cost more than the entries of a small folder.)
    std::deque<DiskCatalogContentSet> contentSets;
    // Folders above search results waiting to be listed; no entry's text begins with another's.
    std::vector<std::string> pathsFromSearchResults;
    // Folders from file-manager windows and file events waiting to be listed, each path once.
    std::vector<PathAndSource> pathsToCatalog;
    // The engine's own path tests (with a package cache of its own).
    FSUtilities fsUtilities;
    // Set before the engine is shared; read on the queue.
    Budgets budgets;

private:
    void listSearchResultFolders();
    void runCatalogPass();
    void listWithinBudgets(std::vector<PathAndSource> waiting);
    bool budgetsAllowAnother(double startedAt) const;
    struct SearchScratch;
    void searchWholeEntries(const DiskCatalogContentSet& set, std::string_view loweredWord,
        const QueryContainer& query, std::vector<SearchResult>& results, SearchScratch& scratch);
    void dropVanishedEntries(
        std::vector<SearchResult>& results, const std::vector<char>& unchecked);
    void searchFileIds(const DiskCatalogContentSet& set, std::string_view loweredWord,
        const QueryContainer& query, std::vector<SearchResult>& results);
    void startJournal();
    static std::vector<std::string> journalRoots();

    // The paths of `pathsToCatalog`, so that a burst of events is queued in linear time.
    std::unordered_set<std::string> waitingPaths_;
    std::shared_ptr<DiskCatalogLister> lister_;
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
