#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// A point in time as metadata carries it: seconds since 1970-01-01 00:00:00 UTC, with fraction.
struct MetadataDate {
    double secondsSince1970 = 0;
    bool operator==(const MetadataDate&) const = default;
};

// One value of a metadata attribute. Sizes are integers, dates are dates, names are strings.
using MetadataValue = std::variant<std::string, std::int64_t, double, MetadataDate>;

// The attribute keys of the desktop metadata convention that the program asks for.
inline constexpr char kMDItemPath[] = "kMDItemPath";
inline constexpr char kMDItemFSName[] = "kMDItemFSName";
inline constexpr char kMDItemDisplayName[] = "kMDItemDisplayName";
inline constexpr char kMDItemFSSize[] = "kMDItemFSSize";
inline constexpr char kMDItemFSCreationDate[] = "kMDItemFSCreationDate";
inline constexpr char kMDItemFSContentChangeDate[] = "kMDItemFSContentChangeDate";
inline constexpr char kMDItemContentCreationDate[] = "kMDItemContentCreationDate";
inline constexpr char kMDItemContentModificationDate[] = "kMDItemContentModificationDate";
inline constexpr char kMDItemLastUsedDate[] = "kMDItemLastUsedDate";
inline constexpr char kMDItemContentType[] = "kMDItemContentType";
inline constexpr char kMDItemContentTypeTree[] = "kMDItemContentTypeTree";
inline constexpr char kMDItemKind[] = "kMDItemKind";
inline constexpr char kMDItemTextContent[] = "kMDItemTextContent";
inline constexpr char kMDItemAppStoreCategoryType[] = "kMDItemAppStoreCategoryType";
inline constexpr char kMDItemAuthors[] = "kMDItemAuthors";

// The attributes the backends know how to produce, resolved once when a predicate is parsed so
// that evaluating it per directory entry compares no strings.
enum class AttributeId : std::uint8_t {
    other,
    path,
    fsName,
    displayName,
    fsSize,
    fsCreationDate,
    fsContentChangeDate,
    contentCreationDate,
    contentModificationDate,
    contentType,
    contentTypeTree,
    kind,
    textContent,
    appStoreCategoryType,
};

AttributeId attributeIdForName(std::string_view name);

// One found item: its attributes, each with one or more values. An attribute the item lacks is
// absent (a lookup gives nothing), never an empty string.
class MetadataItem {
public:
    MetadataItem() = default;

    void setValue(std::string attribute, MetadataValue value);
    void setValues(std::string attribute, std::vector<MetadataValue> values);

    // The first value, or nothing when the attribute is absent.
    const MetadataValue* valueForAttribute(std::string_view attribute) const;
    // Every value; nothing when absent.
    const std::vector<MetadataValue>* valuesForAttribute(std::string_view attribute) const;

    // Whether the item is a folder, when the source knows it.
    std::optional<bool> isDirectory;

    // The item's path (kMDItemPath), or empty.
    std::string path() const;

    bool operator==(const MetadataItem&) const = default;

    // A 64-bit digest of every attribute and the folder flag: equal items have equal digests,
    // so a list of matches can be compared with an earlier one without keeping a copy of it.
    std::uint64_t digest() const;

private:
    std::map<std::string, std::vector<MetadataValue>, std::less<>> attributes_;
};

} // namespace platform
