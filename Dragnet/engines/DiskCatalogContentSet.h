#pragma once

#include "Dragnet/engines/DiskCatalogEntryList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace trawler {

// Why a folder is in the disk catalog (or waiting to be listed). The ordinals are what hashing
// uses.
enum class ContentSource : std::uint8_t {
    finder = 0, // shown in a file-manager window
    fsevents = 1, // the file-event journal reported a change inside it
    search = 2, // it lies above an earlier search result
    remembered = 3, // the Desktop or one of the remembered folders
};

// One folder waiting to be listed. Equal when the paths are: a path waits once, under the
// source that queued it first.
struct PathAndSource {
    std::string path;
    ContentSource source = ContentSource::fsevents;

    bool operator==(const PathAndSource& other) const { return path == other.path; }
};

// The catalogue of one folder. Entries are kept by name and file id on volumes whose file ids
// lead back to paths ("apfs", "hfs"), and as whole entries anywhere else.
struct DiskCatalogContentSet {
    // Bytes counted per name kept by file id beside its name bytes and 8 per id.
    static constexpr std::int64_t nameCost = 124;

    ContentSource source = ContentSource::search;
    // The folder's path exactly as it was asked for; a trailing "/" stays.
    std::string directoryPath;
    // The path of the folder's volume: where file ids are turned back into paths.
    std::string disk;
    // Entry name (case kept) -> the file ids of the entries of that name, in listing order.
    std::unordered_map<std::string, std::vector<std::uint64_t>> fileSystemItems;
    // The entries themselves, on volumes without file-id lookup.
    DiskCatalogEntryList fsAttrs;
    int numberOfItemsFound = 0;

    // The estimate that the catalog's budgets and purge count: for each name kept by id, its
    // UTF-8 bytes, 8 per id and `nameCost`; plus `fsAttrs.byteEstimate()` for whole entries.
    std::int64_t size() const;

    // Records are the same folder's when their paths are the same text ("/a/b" is not "/a/b/").
    bool operator==(const DiskCatalogContentSet& other) const
    {
        return directoryPath == other.directoryPath;
    }
};

} // namespace trawler

template <> struct std::hash<trawler::ContentSource> {
    std::size_t operator()(trawler::ContentSource source) const noexcept
    {
        return std::hash<unsigned>()(static_cast<unsigned>(source));
    }
};
