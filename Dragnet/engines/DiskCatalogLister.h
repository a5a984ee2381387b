#pragma once

#include "Dragnet/core/FSItemAndAttrs.h"
#include "Platform/fs/DirectoryStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trawler {

// Everything the disk catalog reads of the file system, behind one interface so that tests can
// give the catalog folders, volumes and file ids of their own. Called on the catalog's queue;
// `statItem` also from helper threads of a search, several at once.
class DiskCatalogLister {
public:
    // What a catalogue result needs to know of an item found again by path or id.
    struct ItemStat {
        bool isDirectory = false;
        std::uint64_t size = 0;
        // Whole seconds since 1970; creation 0 where the file system keeps none.
        std::int64_t creationDate = 0;
        std::int64_t modDate = 0;
        std::int64_t lastAccessDate = 0;
    };

    virtual ~DiskCatalogLister() = default;

    // The regular files and folders directly inside `path`, in the file system's order; a folder
    // that cannot be read gives what was read before the failure (maybe nothing). Absent when no
    // listing buffer could be had.
    virtual std::optional<std::vector<FSItemAndAttrs>> contentsOfDirectory(const std::string& path)
        = 0;
    // The id of the volume mounted at (or holding) `diskPath`; absent when it cannot be read.
    virtual std::optional<platform::FsId> volumeId(const std::string& diskPath) = 0;
    // The present path of the item with `fileId` on `volume`; absent when it is gone or unknown.
    virtual std::optional<std::string> pathOfFileId(
        const platform::FsId& volume, std::uint64_t fileId)
        = 0;
    // The item at `path` itself (a final link is not followed); absent when nothing is there.
    virtual std::optional<ItemStat> statItem(const std::string& path) = 0;
    // An entry is being kept by file id: whatever turns ids back into paths should know it.
    virtual void noteFileId(const FSItemAndAttrs& entry) = 0;

    // The lister of the real file system.
    static std::shared_ptr<DiskCatalogLister> system();
};

} // namespace trawler
