#pragma once

#include "Dragnet/store/SQLiteValue.h"
#include "Dragnet/store/SearchResult.h"

#include <cstdint>
#include <optional>
#include <string>

namespace trawler {

// One row of the results cache as a value. Its `id`, the row's key, is the CRC-64 text of the
// disk key immediately followed by the path, so the cache keeps one row per disk key and path.
struct PathItem {
    std::string diskKey; // column diskKey
    std::string fullPath; // column path
    std::string id; // column id
    std::int64_t count = 0; // how often the cache has answered a search with this row
    std::int64_t modDate = 0;
    std::int64_t creationDate = 0;
    std::int64_t accessDate = 0;
    std::int64_t type = -1; // 1 folder, 0 file, -1 not told
    std::int64_t size = 0;

    // No row for a result without a disk key (the empty key makes a row) or with a size of
    // 2^63 bytes or more.
    static std::optional<PathItem> fromSearchResult(const SearchResult& searchResult);

    // No row when one of the columns is missing or holds another kind of value: "diskKey",
    // "path" and "id" must be texts (a NULL reads as the empty text), the others integers (a
    // NULL gives no row). Other columns are ignored.
    static std::optional<PathItem> fromRow(const SQLiteRow& row);

    // The id of a disk key and path.
    static std::string makeId(std::string_view diskKey, std::string_view fullPath);

    bool operator==(const PathItem&) const = default;
};

} // namespace trawler
