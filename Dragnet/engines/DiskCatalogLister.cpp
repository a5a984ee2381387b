/*
 * Answers the catalog's questions from the real file system: what a folder holds, which volume a
 * path is on, where a file id now lives and what an item looks like. Failures come back as absent
 * values, so callers test the result instead of catching errors. Recording an id and looking one
 * up belong together, since the lookup depends on ids being known.
 */
#include "Dragnet/engines/DiskCatalogLister.h"

#include "Dragnet/core/DirectoryIterator.h"
#include "Platform/fs/FileIdRegistry.h"

#include <fcntl.h>
#include <limits.h>

namespace trawler {

namespace {

    // Has no data members, so concurrent `statItem` calls share nothing through this object.
    class SystemLister final : public DiskCatalogLister {
    public:
        std::optional<std::vector<FSItemAndAttrs>> contentsOfDirectory(
            const std::string& path) override
        {
            // One buffer per folder read, released as soon as the folder is read.
            auto iterator = DirectoryIterator::make();
            if (!iterator)
                return std::nullopt;
            return iterator->contentsOfDirectoryAtPath(path).second;
        }

        std::optional<platform::FsId> volumeId(const std::string& diskPath) override
        {
            platform::EntryStat stat;
            // `AT_FDCWD` matters only for a relative path, which is resolved against the working
            // directory.
            if (!platform::statEntry(AT_FDCWD, diskPath.c_str(), stat))
                return std::nullopt;
            return stat.fileSystem;
        }

        std::optional<std::string> pathOfFileId(
            const platform::FsId& volume, std::uint64_t fileId) override
        {
            char buffer[PATH_MAX];
            const ssize_t length
                = platform::fsgetpath_compat(buffer, sizeof buffer, &volume, fileId);
            // A length of zero counts as not found, just like a negative one.
            if (length <= 0)
                return std::nullopt;
            return std::string(buffer);
        }

        std::optional<ItemStat> statItem(const std::string& path) override
        {
            platform::EntryStat stat;
            if (!platform::statEntry(AT_FDCWD, path.c_str(), stat))
                return std::nullopt;
            ItemStat item;
            // Anything that is not a directory, symbolic links included, is reported as a plain
            // item.
            item.isDirectory = stat.kind == platform::EntryKind::directory;
            item.size = stat.size;
            item.creationDate = stat.createTime.tv_sec;
            item.modDate = stat.modifyTime.tv_sec;
            item.lastAccessDate = stat.accessTime.tv_sec;
            return item;
        }

        // An entry lacking either its volume id or its file id is skipped silently, as both are
        // needed to identify it.
        void noteFileId(const FSItemAndAttrs& entry) override
        {
            // The listing remembers folders only; files kept by id must be found again too.
            if (entry.fileSystem && entry.object)
                platform::FileIdRegistry::shared().record(
                    *entry.fileSystem, *entry.object, entry.fullPath);
        }
    };

} // namespace

std::shared_ptr<DiskCatalogLister> DiskCatalogLister::system()
{
    // Created on the first call, which C++ makes safe across threads, and shared by all callers
    // afterwards.
    static const std::shared_ptr<DiskCatalogLister> lister = std::make_shared<SystemLister>();
    return lister;
}

} // namespace trawler
