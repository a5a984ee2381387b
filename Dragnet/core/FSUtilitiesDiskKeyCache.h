#pragma once

#include <string>
#include <unordered_map>

namespace trawler {

// Disk keys memoised for one batch of work (one cache search, one merge of a metadata reply),
// so that each volume's key is computed once. Belongs to one thread; no lock.
struct FSUtilitiesDiskKeyCache {
    // A URL's path -> the key computed for it ("" included).
    std::unordered_map<std::string, std::string> diskKeyCache;

    // The cached key of `url`'s path, or `FSUtilities::keyForDisk`, stored and returned.
    const std::string& keyForDisk(const std::string& url);
};

} // namespace trawler
