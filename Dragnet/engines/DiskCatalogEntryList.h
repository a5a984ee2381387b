#pragma once

#include "Dragnet/core/FSItemAndAttrs.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trawler {

// The listed entries of one catalogued folder, kept whole but packed: names in one byte arena,
// the folder paths they lie in once each, and per entry only what a result needs (kind, size,
// the three times in whole seconds) in a fixed 28 bytes. Times are kept as unsigned 32-bit
// seconds since 1970; the rare entry with a time before 1970 or after 2105 keeps its times in a
// side table, so nothing is lost. Entries stay in the order appended.
//
// Entries read back as `FSItemAndAttrs` without sub-second times, volume id or file id: a
// catalogue answers by path, and its results carry whole seconds only.
class DiskCatalogEntryList {
public:
    // Bytes counted per entry beside its name bytes.
    static constexpr std::int64_t entryCost = 28;

    // Adds the entry; false (and nothing added) when its folder would be one too many for the
    // packed folder index (65,535 folders per record), or its name is longer than 32,767 bytes.
    bool append(const FSItemAndAttrs& item);
    void shrinkToFit();

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The entry as appended, apart from what the class comment says is not kept.
    FSItemAndAttrs operator[](std::size_t index) const;

    // The parts of an entry's full path: folder, "/", name.
    std::string_view folder(std::size_t index) const { return folders_[entries_[index].folder]; }
    std::string_view name(std::size_t index) const
    {
        const Entry& entry = entries_[index];
        return std::string_view(names_).substr(entry.nameOffset, entry.nameLength & nameMask);
    }
    std::string fullPath(std::size_t index) const;
    bool isDirectory(std::size_t index) const
    {
        return (entries_[index].nameLength & directoryBit) != 0;
    }
    std::uint64_t fileSize(std::size_t index) const
    {
        const Entry& entry = entries_[index];
        return (std::uint64_t(entry.sizeHigh) << 32) | entry.sizeLow;
    }
    std::int64_t createTime(std::size_t index) const { return time(index, 0); }
    std::int64_t modifyTime(std::size_t index) const { return time(index, 1); }
    std::int64_t accessTime(std::size_t index) const { return time(index, 2); }

    // The distinct folders, and the index of an entry's folder among them. Entries of one
    // folder are appended together, so a folder usually appears once.
    const std::vector<std::string>& folders() const { return folders_; }
    std::size_t folderIndex(std::size_t index) const { return entries_[index].folder; }

    // Name bytes plus `entryCost` per entry plus the bytes of the folder paths.
    std::int64_t byteEstimate() const;

private:
    static constexpr std::uint16_t directoryBit = 0x8000;
    static constexpr std::uint16_t nameMask = 0x7fff;

    // Marks an entry whose times are in `wideTimes_`.
    static constexpr std::uint32_t wideTime = 0xffffffff;

    struct Entry {
        std::uint32_t sizeLow;
        std::uint32_t sizeHigh;
        std::uint32_t times[3]; // creation, modification, access
        std::uint32_t nameOffset;
        std::uint16_t nameLength; // with `directoryBit`
        std::uint16_t folder;
    };
    static_assert(sizeof(Entry) == entryCost);

    std::int64_t time(std::size_t index, int which) const;

    std::vector<Entry> entries_;
    // Entry index -> its times, for times that do not fit.
    std::vector<std::pair<std::uint32_t, std::array<std::int64_t, 3>>> wideTimes_;
    std::string names_;
    std::vector<std::string> folders_;
    std::int64_t folderBytes_ = 0;
};

} // namespace trawler
