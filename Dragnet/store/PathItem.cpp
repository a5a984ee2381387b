/*
 * Builds cache rows from two sources: a fresh search result, whose id is computed here, and a
 * stored database row, whose id is taken as it stands. Either way the caller gets a complete item
 * or none.
 */
#include "Dragnet/store/PathItem.h"

#include "Dragnet/store/Crc64.h"

#include <limits>

namespace trawler {

std::string PathItem::makeId(std::string_view diskKey, std::string_view fullPath)
{
    // Continuing the checksum over the path spares building the joined text for every result.
    // A NUL ends the text, as it does for the whole of it.
    const auto bytes = [](std::string_view text) {
        // A null pointer would make the checksum return 0 and lose the disk key already summed, so
        // an empty view without data is given a valid pointer instead.
        return reinterpret_cast<const unsigned char*>(text.data() ? text.data() : "");
    };
    const std::size_t keyEnd = diskKey.find('\0');
    std::uint64_t sum = crc64_ecma182(0, bytes(diskKey), diskKey.substr(0, keyEnd).size());
    // A NUL inside the disk key ends the joined text there, so the path no longer counts. No
    // separator is summed either: "ab" with "c" gives the same id as "a" with "bc".
    if (keyEnd == std::string_view::npos) {
        const std::string_view path = fullPath.substr(0, fullPath.find('\0'));
        sum = crc64_ecma182(sum, bytes(path), path.size());
    }
    return std::to_string(static_cast<std::int64_t>(sum));
}

std::optional<PathItem> PathItem::fromSearchResult(const SearchResult& searchResult)
{
    if (!searchResult.diskKey)
        return std::nullopt;
    // Checked before the cast below, which would turn 2^63 into a negative size.
    if (searchResult.size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    PathItem item;
    item.diskKey = *searchResult.diskKey;
    item.fullPath = searchResult.path;
    item.id = makeId(item.diskKey, item.fullPath);
    item.count = 0;
    item.modDate = searchResult.modDate;
    item.creationDate = searchResult.creationDate;
    item.accessDate = searchResult.lastAccessDate;
    // An unset flag stays apart from false: unset gives -1, false 0, true 1.
    item.type = searchResult.isDirectory ? (*searchResult.isDirectory ? 1 : 0) : -1;
    item.size = static_cast<std::int64_t>(searchResult.size);
    return item;
}

std::optional<PathItem> PathItem::fromRow(const SQLiteRow& row)
{
    // Both helpers give nothing for an absent column as well as for a value of the wrong kind, so
    // one test per column covers both. The text pointers refer to values held by the row.
    const auto text = [&](const char* column) -> const std::string* {
        const SQLiteValue* value = row.find(column);
        return value ? value->text() : nullptr;
    };
    const auto integer = [&](const char* column) -> std::optional<std::int64_t> {
        const SQLiteValue* value = row.find(column);
        return value ? value->integer() : std::nullopt;
    };

    PathItem item;
    const std::string* diskKey = text("diskKey");
    if (!diskKey)
        return std::nullopt;
    const std::string* path = text("path");
    if (!path)
        return std::nullopt;
    const std::string* id = text("id");
    if (!id)
        return std::nullopt;
    const auto count = integer("count");
    if (!count)
        return std::nullopt;
    const auto accessDate = integer("accessDate");
    if (!accessDate)
        return std::nullopt;
    const auto modDate = integer("modDate");
    if (!modDate)
        return std::nullopt;
    const auto creationDate = integer("creationDate");
    if (!creationDate)
        return std::nullopt;
    const auto type = integer("type");
    if (!type)
        return std::nullopt;
    const auto size = integer("size");
    if (!size)
        return std::nullopt;

    // Reached only once every column has been read; the texts are copied, so the item does not
    // depend on the row afterwards.
    item.diskKey = *diskKey;
    item.fullPath = *path;
    item.id = *id;
    item.count = *count;
    item.accessDate = *accessDate;
    item.modDate = *modDate;
    item.creationDate = *creationDate;
    item.type = *type;
    item.size = *size;
    return item;
}

} // namespace trawler
