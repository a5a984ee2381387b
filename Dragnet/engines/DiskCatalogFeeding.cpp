// Which folders the catalog lists and when, within time and size budgets, and its purge.
#include "Dragnet/engines/DiskCatalogDataEngine.h"

#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/core/RememberedFolders.h"
#include "Platform/Services.h"
#include "Platform/foundation/Paths.h"

#include <algorithm>
#include <cmath>

namespace trawler {

// Works in two steps: the paths are filtered and queued on the catalog's queue, then a delayed
// pass is scheduled to list them. The block holds its own copies of the arguments, since it may
// run after the caller has returned.
void DiskCatalogDataEngine::addPathsToCatalog(
    const std::vector<std::string>& paths, ContentSource source)
{
    catalogsAccessQueue.async([this, paths, source] {
        if (catalogWorkStopped_)
            return;
        for (const std::string& path : paths) {
            if (path == "/")
                continue;
            if (catalog_.fsUtilities().isInsideOSDirectory(path))
                continue;
            if (catalog_.fsUtilities().isInvisibleOrInsidePackage(path))
                continue;
            // The first source to queue a path keeps it.
            if (!waitingPaths_.insert(path).second)
                continue;
            pathsToCatalog_.push_back(PathAndSource { path, source });
        }
    });
    // One pass for a burst, whichever source asks: every call shares this one call site's key.
    const std::weak_ptr<DiskCatalogDataEngine> weak = weak_from_this();
    // Each call replaces the pending one, so the delay starts again. The weak pointer lets the
    // engine go away in the meantime, and the pass is then dropped.
    GCDAdditions::cancelPreviousThenPerform(catalogDelay, [weak] {
        if (auto engine = weak.lock())
            engine->catalogRecentPaths();
    });
}

void DiskCatalogDataEngine::catalogRecentPaths()
{
    catalogsAccessQueue.async([this] { runCatalogPass(); });
}

void DiskCatalogDataEngine::catalogSearchResultPaths()
{
    catalogsAccessQueue.async([this] { listSearchResultFolders(); });
}

// Asked before a folder is listed, never during, so one large folder can overrun both budgets.
// Reaching the time limit exactly stops the work, while a size exactly at its limit still allows
// one more folder.
bool DiskCatalogDataEngine::budgetsAllowAnother(double startedAt) const
{
    const double now = platform::services().clock->monotonic();
    if (std::fabs(startedAt - now) >= budgets_.passTime)
        return false;
    return contentSize() <= budgets_.passSize;
}

// Lists remembered folders first, then Finder folders in the order they were queued, and last the
// file system events, which alone are held to the budgets checked here.
void DiskCatalogDataEngine::runCatalogPass()
{
    if (catalogWorkStopped_)
        return;
    // Comes before any listing, so the size budget is measured on what the purge leaves.
    purge();
    processRememberedFolderItems();
    std::vector<PathAndSource> events;
    for (const PathAndSource& waiting : pathsToCatalog_) {
        if (catalogWorkStopped_)
            return;
        if (waiting.source == ContentSource::finder)
            addFolderItemToCatalog(waiting.path, ContentSource::finder);
        else if (waiting.source == ContentSource::fsevents)
            events.push_back(waiting);
    }
    // The newest first: the budget goes to the folders the user touched last.
    const double startedAt = platform::services().clock->monotonic();
    // Events queued as A, B, C are listed as C, B, A. The clock was read after the Finder folders,
    // so their time is not charged here.
    while (!events.empty() && !catalogWorkStopped_ && budgetsAllowAnother(startedAt)) {
        const std::string path = std::move(events.back().path);
        events.pop_back();
        addFolderItemToCatalog(path, ContentSource::fsevents);
    }
    // Events left over when a budget runs out are dropped, not carried into the next pass. Both
    // containers must be cleared together: a path left in `waitingPaths_` would be refused
    // whenever it was queued again.
    pathsToCatalog_.clear();
    waitingPaths_.clear();
}

// Has a time budget of its own, starting now, and takes the most recently added folder first.
// Whatever does not fit is forgotten.
void DiskCatalogDataEngine::listSearchResultFolders()
{
    const double startedAt = platform::services().clock->monotonic();
    while (!pathsFromSearchResults_.empty() && !catalogWorkStopped_
        && budgetsAllowAnother(startedAt)) {
        const std::string path = std::move(pathsFromSearchResults_.back());
        pathsFromSearchResults_.pop_back();
        addFolderItemToCatalog(path, ContentSource::search);
    }
    pathsFromSearchResults_.clear();
}

// The Desktop is added on every pass, whether or not it is among the remembered folders. A stop
// request is noticed between folders.
void DiskCatalogDataEngine::processRememberedFolderItems()
{
    addFolderItemToCatalog(
        platform::paths::homeDirectory().toStdString() + "/Desktop", ContentSource::remembered);
    for (const QString& path : RememberedFolders().paths()) {
        if (catalogWorkStopped_)
            return;
        addFolderItemToCatalog(path.toStdString(), ContentSource::remembered);
    }
}

} // namespace trawler
