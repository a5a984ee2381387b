/*
 * Computes a path's disk key on first request and answers repeats from the map.
 */
#include "Dragnet/core/FSUtilitiesDiskKeyCache.h"

#include "Dragnet/core/FSUtilities.h"

namespace trawler {

const std::string& FSUtilitiesDiskKeyCache::keyForDisk(const std::string& url)
{
    if (const auto found = diskKeyCache.find(url); found != diskKeyCache.end())
        return found->second;
    // The returned reference survives later insertions, because rehashing an `unordered_map` does
    // not move its elements.
    return diskKeyCache.emplace(url, FSUtilities::keyForDisk(url)).first->second;
}

} // namespace trawler
