/*
 * Packs listed entries into shared storage and rebuilds them on request. `append` splits each path
 * at its last slash, stores the folder and name apart, and ties them together through a fixed-size
 * record of offsets and indexes. The readers follow those back, and `time` turns to the side table
 * only when the record holds the marker. Everything is added at the end, because records refer to
 * each other's storage by position.
 */
#include "Dragnet/engines/DiskCatalogEntryList.h"

#include <algorithm>
#include <limits>

namespace trawler {

bool DiskCatalogEntryList::append(const FSItemAndAttrs& item)
{
    // The full path decides folder and name, so that what reads back is exactly what was listed
    // even where a listing's `name` and `fullPath` disagree.
    const std::string_view path = item.fullPath;
    const auto slash = path.rfind('/');
    const std::string_view folder
        = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The top bit of the stored length is the directory flag, so a longer name would run into it.
    if (name.size() > nameMask)
        return false;
    // Keeps every name offset within 32 bits.
    if (names_.size() + name.size() > std::numeric_limits<std::uint32_t>::max())
        return false;

    std::size_t folderIndex = folders_.size();
    // Only the last folder is compared, which avoids a search. Entries from folders a, a, b, a
    // therefore get the indexes 0, 0, 1, 2, with a stored twice.
    if (!folders_.empty() && folders_.back() == folder) {
        folderIndex = folders_.size() - 1;
    } else {
        // The new folder's index is the current size and must fit in 16 bits: 65,535 is the last
        // one accepted.
        if (folders_.size() > std::numeric_limits<std::uint16_t>::max())
            return false;
        folders_.emplace_back(folder);
        folderBytes_ += static_cast<std::int64_t>(folder.size());
    }

    if (entries_.size() >= std::numeric_limits<std::uint32_t>::max())
        return false;
    Entry entry {};
    // Two halves instead of one 64-bit field keep the record's alignment at four bytes, and so its
    // size at 28. A size of 5,368,709,120 is stored as high 1, low 1,073,741,824.
    entry.sizeLow = static_cast<std::uint32_t>(item.fileSize);
    entry.sizeHigh = static_cast<std::uint32_t>(item.fileSize >> 32);
    const std::array<std::int64_t, 3> times { item.createTime.tv_sec, item.modifyTime.tv_sec,
        item.accessTime.tv_sec };
    // The upper bound is exclusive because `wideTime` itself is the marker. One time out of range
    // sends all three to the side table.
    const bool fits = std::all_of(times.begin(), times.end(),
        [](std::int64_t seconds) { return seconds >= 0 && seconds < std::int64_t(wideTime); });
    for (std::size_t which = 0; which < times.size(); ++which)
        entry.times[which] = fits ? static_cast<std::uint32_t>(times[which]) : wideTime;
    // Must come before the entry is pushed, while the size is still this entry's index.
    if (!fits)
        wideTimes_.emplace_back(static_cast<std::uint32_t>(entries_.size()), times);
    // Taken before the name is appended, so it points at the name's first byte.
    entry.nameOffset = static_cast<std::uint32_t>(names_.size());
    // A folder with a five-byte name is stored as 0x8005, a file as 0x0005.
    entry.nameLength
        = static_cast<std::uint16_t>(name.size() | (item.isDirectory ? directoryBit : 0));
    entry.folder = static_cast<std::uint16_t>(folderIndex);
    names_.append(name);
    entries_.push_back(entry);
    return true;
}

std::int64_t DiskCatalogEntryList::time(std::size_t index, int which) const
{
    const std::uint32_t seconds = entries_[index].times[which];
    if (seconds != wideTime)
        return seconds;
    // Appended in index order, so sorted.
    const auto found = std::lower_bound(wideTimes_.begin(), wideTimes_.end(), index,
        [](const auto& wide, std::size_t wanted) { return wide.first < wanted; });
    return found != wideTimes_.end() && found->first == index ? found->second[which] : 0;
}

void DiskCatalogEntryList::shrinkToFit()
{
    entries_.shrink_to_fit();
    wideTimes_.shrink_to_fit();
    names_.shrink_to_fit();
    folders_.shrink_to_fit();
}

std::string DiskCatalogEntryList::fullPath(std::size_t index) const
{
    const std::string_view folderPart = folder(index);
    const std::string_view namePart = name(index);
    std::string path;
    path.reserve(folderPart.size() + 1 + namePart.size());
    // For "/Users" the folder part is empty, and this slash restores the path.
    path.append(folderPart).push_back('/');
    path.append(namePart);
    return path;
}

FSItemAndAttrs DiskCatalogEntryList::operator[](std::size_t index) const
{
    FSItemAndAttrs item;
    item.fullPath = fullPath(index);
    item.name = std::string(name(index));
    item.isDirectory = isDirectory(index);
    item.fileSize = fileSize(index);
    item.createTime.tv_sec = createTime(index);
    item.modifyTime.tv_sec = modifyTime(index);
    item.accessTime.tv_sec = accessTime(index);
    return item;
}

// Adds up running totals, so no entry is visited. Files "x" and "yz" in "/a" give 3 + 56 + 2 = 61.
// The side table is not counted.
std::int64_t DiskCatalogEntryList::byteEstimate() const
{
    return static_cast<std::int64_t>(names_.size())
        + entryCost * static_cast<std::int64_t>(entries_.size()) + folderBytes_;
}

} // namespace trawler
