// The catalog's records: making room for new ones.
#include "Dragnet/engines/DiskCatalog.h"

#include <unordered_set>

namespace trawler {

DiskCatalog::DiskCatalog(std::shared_ptr<DiskCatalogLister> lister)
    : lister_(std::move(lister))
{
}

void DiskCatalog::purge(std::int64_t sizeLimit)
{
    // From the newest record back, file-manager records aside, until the total first exceeds
    // the limit: that record and every older one go, which keeps the rest within the limit.
    std::size_t firstKept = 0;
    std::int64_t total = 0;
    for (std::size_t index = contentSets_.size(); index-- > 0;) {
        if (contentSets_[index].source == ContentSource::finder)
            continue;
        total += contentSets_[index].size();
        if (total > sizeLimit) {
            firstKept = index + 1;
            break;
        }
    }
    std::deque<DiskCatalogContentSet> kept;
    std::vector<DiskCatalogContentSet> finderSets;
    std::unordered_set<std::string> finderPaths;
    for (std::size_t index = 0; index < contentSets_.size(); ++index) {
        DiskCatalogContentSet& set = contentSets_[index];
        if (set.source == ContentSource::finder) {
            if (finderPaths.insert(set.directoryPath).second)
                finderSets.push_back(std::move(set));
        } else if (index >= firstKept) {
            kept.push_back(std::move(set));
        }
    }
    for (DiskCatalogContentSet& set : finderSets)
        kept.push_back(std::move(set));
    contentSets_ = std::move(kept);
}

std::int64_t DiskCatalog::contentSize() const
{
    std::int64_t total = 0;
    for (const DiskCatalogContentSet& set : contentSets_)
        total += set.size();
    return total;
}

} // namespace trawler
