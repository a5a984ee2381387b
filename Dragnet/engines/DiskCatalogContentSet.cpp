/*
 * Adds up one folder record's byte estimate.
 */
#include "Dragnet/engines/DiskCatalogContentSet.h"

namespace trawler {

std::int64_t DiskCatalogContentSet::size() const
{
    std::int64_t total = fsAttrs.byteEstimate();
    // A 10-byte name with two ids counts 10 + 16 + 124 = 150.
    for (const auto& [name, ids] : fileSystemItems)
        total += static_cast<std::int64_t>(name.size()) + 8 * static_cast<std::int64_t>(ids.size())
            + nameCost;
    return total;
}

} // namespace trawler
