// Turning folders into catalog records, and collecting the folders above search results.
#include "Dragnet/engines/DiskCatalogDataEngine.h"

#include "Platform/fs/VolumeLayout.h"
#include "Toolbelt/StringExtensions.h"

#include <algorithm>

namespace trawler {

namespace {
    // The platform's "remove the last path component": trailing slashes go first; the parent
    // of "/" and of a top-level item is "/".
    std::string parentPath(std::string_view path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos)
            return std::string();
        if (slash == 0)
            return "/";
        return std::string(path.substr(0, slash));
    }

    int componentCount(std::string_view path)
    {
        int count = 0;
        std::size_t position = 0;
        while (position < path.size()) {
            const auto end = std::min(path.find('/', position), path.size());
            if (end > position)
                ++count;
            position = end + 1;
        }
        return count;
    }
} // namespace

void DiskCatalogDataEngine::addSearchResults(const std::vector<SearchResult>& results)
{
    std::vector<std::string> paths;
    paths.reserve(results.size());
    for (const SearchResult& result : results)
        paths.push_back(result.path);
    catalogsAccessQueue.async([this, paths = std::move(paths)] {
        if (catalogWorkStopped_)
            return;
        for (const std::string& path : paths)
            addSearchResultPathToCatalog(path);
    });
}

bool DiskCatalogDataEngine::addSearchResultPathToCatalog(const std::string& path)
{
    int depth = componentCount(path);
    // A volume's mount folder below the volumes folder counts as the top of its own tree.
    const std::string volumesFolder = platform::volumeLayout()->volumesFolder();
    if (!volumesFolder.empty() && path.starts_with(volumesFolder))
        depth -= 2;
    std::string folder = parentPath(path);
    if (depth >= 1)
        folder = parentPath(folder);

    if (std::find(pathsFromSearchResults_.begin(), pathsFromSearchResults_.end(), folder)
        != pathsFromSearchResults_.end())
        return true;
    // Plain text prefixes, as stored: "/a/b" also replaces "/a/bc".
    std::erase_if(pathsFromSearchResults_,
        [&](const std::string& waiting) { return waiting.starts_with(folder); });
    const bool covered = std::any_of(pathsFromSearchResults_.begin(), pathsFromSearchResults_.end(),
        [&](const std::string& waiting) { return folder.starts_with(waiting); });
    if (covered)
        return false;
    pathsFromSearchResults_.push_back(std::move(folder));
    return true;
}

void DiskCatalog::addFolderItemToCatalog(const std::string& path, ContentSource source)
{
    DiskCatalogContentSet set;
    set.source = source;
    set.directoryPath = path;
    set.disk = FSUtilities::diskPathFromFullPath(path);

    const std::string folder(toolbelt::dropSuffix(std::string_view(path), "/"));
    auto listed = lister_->contentsOfDirectory(folder);
    if (!listed)
        return; // no listing buffer: the catalog stays as it is
    std::vector<FSItemAndAttrs> items = std::move(*listed);
    if (source == ContentSource::finder) {
        // One level of subfolders, chosen from the raw listing: hidden folders and packages are
        // read too, and their entries fail the per-entry tests.
        const std::size_t folderEntries = items.size();
        for (std::size_t index = 0; index < folderEntries; ++index) {
            if (!items[index].isDirectory)
                continue;
            auto inside = lister_->contentsOfDirectory(items[index].fullPath);
            if (!inside)
                continue;
            items.insert(items.end(), std::make_move_iterator(inside->begin()),
                std::make_move_iterator(inside->end()));
        }
    }

    const bool fileIDBased = FSUtilities::isDiskAppleFS(path).value_or(false);
    addFoundItems(items, set, fileIDBased);
    if (set.fileSystemItems.empty() && set.fsAttrs.empty())
        return; // an empty or unreadable folder keeps its older record where it was
    set.fsAttrs.shrinkToFit();

    const auto old = std::find(contentSets_.begin(), contentSets_.end(), set);
    if (old != contentSets_.end())
        contentSets_.erase(old);
    contentSets_.push_back(std::move(set));
}

void DiskCatalog::addFoundItems(
    const std::vector<FSItemAndAttrs>& items, DiskCatalogContentSet& to, bool fileIDBased)
{
    for (const FSItemAndAttrs& item : items) {
        if (fsUtilities_.isInsideOSDirectory(item.fullPath))
            continue;
        if (fsUtilities_.isInvisibleOrInsidePackage(item.fullPath))
            continue;
        if (item.name.ends_with("itc"))
            continue;
        if (fileIDBased) {
            // An entry without a file id could never be found again: passed over.
            if (!item.object)
                continue;
            to.fileSystemItems[item.name].push_back(*item.object);
            lister_->noteFileId(item);
        } else {
            to.fsAttrs.append(item);
        }
    }
}

} // namespace trawler
