// Which folders the catalog lists and when, within time and size budgets, and its purge.
#include "Dragnet/engines/DiskCatalogDataEngine.h"

#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/core/RememberedFolders.h"
#include "Platform/Services.h"
#include "Platform/foundation/Paths.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace trawler {

void DiskCatalogDataEngine::addPathsToCatalog(
    const std::vector<std::string>& paths, ContentSource source)
{
    catalogsAccessQueue.async([this, paths, source] {
        for (const std::string& path : paths) {
            if (path == "/")
                continue;
            if (fsUtilities.isInsideOSDirectory(path))
                continue;
            if (fsUtilities.isInvisibleOrInsidePackage(path))
                continue;
            // The first source to queue a path keeps it.
            if (!waitingPaths_.insert(path).second)
                continue;
            pathsToCatalog.push_back(PathAndSource { path, source });
        }
    });
    // One pass for a burst, whichever source asks: every call shares this one call site's key.
    const std::weak_ptr<DiskCatalogDataEngine> weak = weak_from_this();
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

bool DiskCatalogDataEngine::budgetsAllowAnother(double startedAt) const
{
    const double now = platform::services().clock->monotonic();
    if (std::fabs(startedAt - now) >= budgets.passTime)
        return false;
    return contentSize() <= budgets.passSize;
}

void DiskCatalogDataEngine::runCatalogPass()
{
    purge();
    processRememberedFolderItems();
    std::vector<PathAndSource> events;
    for (const PathAndSource& waiting : pathsToCatalog) {
        if (waiting.source == ContentSource::finder)
            addFolderItemToCatalog(waiting.path, ContentSource::finder);
        else if (waiting.source == ContentSource::fsevents)
            events.push_back(waiting);
    }
    // The newest first: the budget goes to the folders the user touched last.
    const double startedAt = platform::services().clock->monotonic();
    while (!events.empty() && budgetsAllowAnother(startedAt)) {
        const std::string path = std::move(events.back().path);
        events.pop_back();
        addFolderItemToCatalog(path, ContentSource::fsevents);
    }
    pathsToCatalog.clear();
    waitingPaths_.clear();
}

void DiskCatalogDataEngine::listSearchResultFolders()
{
    const double startedAt = platform::services().clock->monotonic();
    while (!pathsFromSearchResults.empty() && budgetsAllowAnother(startedAt)) {
        const std::string path = std::move(pathsFromSearchResults.back());
        pathsFromSearchResults.pop_back();
        addFolderItemToCatalog(path, ContentSource::search);
    }
    pathsFromSearchResults.clear();
}

void DiskCatalogDataEngine::processRememberedFolderItems()
{
    addFolderItemToCatalog(
        platform::paths::homeDirectory().toStdString() + "/Desktop", ContentSource::remembered);
    for (const QString& path : RememberedFolders().paths())
        addFolderItemToCatalog(path.toStdString(), ContentSource::remembered);
}

void DiskCatalogDataEngine::purge()
{
    // From the newest record back, file-manager records aside, until the total first exceeds
    // the limit: that record and every older one go, which keeps the rest within the limit.
    std::size_t firstKept = 0;
    std::int64_t total = 0;
    for (std::size_t index = contentSets.size(); index-- > 0;) {
        if (contentSets[index].source == ContentSource::finder)
            continue;
        total += contentSets[index].size();
        if (total > budgets.purgeSize) {
            firstKept = index + 1;
            break;
        }
    }
    std::deque<DiskCatalogContentSet> kept;
    std::vector<DiskCatalogContentSet> finderSets;
    std::unordered_set<std::string> finderPaths;
    for (std::size_t index = 0; index < contentSets.size(); ++index) {
        DiskCatalogContentSet& set = contentSets[index];
        if (set.source == ContentSource::finder) {
            if (finderPaths.insert(set.directoryPath).second)
                finderSets.push_back(std::move(set));
        } else if (index >= firstKept) {
            kept.push_back(std::move(set));
        }
    }
    for (DiskCatalogContentSet& set : finderSets)
        kept.push_back(std::move(set));
    contentSets = std::move(kept);
}

std::int64_t DiskCatalogDataEngine::contentSize() const
{
    std::int64_t total = 0;
    for (const DiskCatalogContentSet& set : contentSets)
        total += set.size();
    return total;
}

} // namespace trawler
