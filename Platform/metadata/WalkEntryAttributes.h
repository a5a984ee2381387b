#pragma once

#include "Platform/metadata/MimeTypeCache.h"
#include "Platform/metadata/Predicate.h"
#include "Platform/metadata/ScopeWalker.h"

#include <array>
#include <optional>
#include <string>

namespace platform {

// The attributes of one walked entry, each read only when a predicate first asks for it: the
// name is free, size and dates cost one statx, the content type a look-up by name (or a read of
// the file's first bytes), the text content a read of the file. Kinds come from the walker's own
// `kinds`.
class WalkEntryAttributes final : public AttributeSource {
public:
    WalkEntryAttributes(const WalkEntry& entry, std::size_t textContentLimit, MimeKindLookup& kinds)
        : entry_(entry)
        , textContentLimit_(textContentLimit)
        , kinds_(kinds)
    {
    }

    const std::vector<MetadataValue>* values(AttributeId id, std::string_view name) override;
    bool textContentMatches(const ContentMatcher& matcher) override;

    // The found item, with path, name, size, dates and type; nothing when the entry vanished.
    std::optional<MetadataItem> makeItem();

    const std::string& path();

private:
    struct Stat {
        bool valid = false;
        std::int64_t size = 0;
        double created = 0;
        double changed = 0;
    };
    const Stat& stat();
    std::shared_ptr<const MimeInfo> mimeInfo();
    // The type the first bytes of the open file give; they are kept in `head_`.
    std::shared_ptr<const MimeInfo> typeFromHead(int fd);
    const std::vector<MetadataValue>* cached(AttributeId id, MetadataValue value);

    const WalkEntry& entry_;
    std::size_t textContentLimit_;
    MimeKindLookup& kinds_;
    std::optional<std::string> path_;
    std::optional<Stat> stat_;
    std::optional<std::shared_ptr<const MimeInfo>> mime_;
    std::string head_; // the first bytes, when the type had to be read from the content
    std::array<std::optional<std::vector<MetadataValue>>, 16> values_;
};

} // namespace platform
