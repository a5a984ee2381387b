#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trawler {

// One found file or folder, as every source of results describes it. A plain value: it is
// copied freely between threads and has no identity, equality or hash of its own.
struct SearchResult {
    // Disk key of the volume that holds the item. Absent where the source does not know the
    // volume; such a record never reaches the results cache. The empty key is a real key.
    std::optional<std::string> diskKey;
    std::string path;
    // Absent where the source cannot tell a folder from a file.
    std::optional<bool> isDirectory;
    std::uint64_t size = 0;
    // Whole seconds since 1970-01-01 00:00 UTC; 0 where not available.
    std::int64_t creationDate = 0;
    std::int64_t modDate = 0;
    std::int64_t lastAccessDate = 0;
    // True when the record comes from remembered data or from a path alone, so the item may
    // have changed or gone since; the result views check such items again.
    bool maybeStale = false;
    // False where the source left the size and dates unread (they are 0): a walk for a search
    // whose receiver neither shows nor tests them (`SearchDataSourceDelegate::
    // resultsNeedSizesAndDates`). Whoever needs them later reads them (`readSizeAndDates`).
    bool hasAttributes = true;

    // Reads the size (0 for a folder) and the dates of the item at `path` (links not followed),
    // as a walk reads them, and sets `hasAttributes`. False, changing nothing, when the item
    // cannot be read or is no longer the kind of item the result says.
    bool readSizeAndDates();

    // A record for a folder made from its path alone: the empty disk key, a folder, size 0,
    // its creation and modification times where they can be read (else 0), and marked as
    // possibly stale. Nothing needs to exist at the path.
    static SearchResult fromDirectory(std::string path);
};

} // namespace trawler
