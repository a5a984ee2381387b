/*
 * Remembers which path was last recorded for each volume and file id, and answers path lookups
 * from that memory. Both generations are guarded by one mutex; new ids go into the current table,
 * and lookups try it before the previous one. An answer is the path as recorded, with no check
 * that the item is still there.
 */
#include "Platform/fs/FileIdRegistry.h"

#include <cerrno>
#include <cstring>
#include <functional>

namespace platform {

std::size_t FileIdRegistry::KeyHash::operator()(const Key& key) const noexcept
{
    // The casts to unsigned keep a negative half from spreading its sign into the other: 8 and 1
    // give 0x800000001.
    std::uint64_t device
        = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.volume.val[0])) << 32)
        | static_cast<std::uint32_t>(key.volume.val[1]);
    return std::hash<std::uint64_t>()(key.fileId * 0x9E3779B97F4A7C15ull ^ device);
}

FileIdRegistry::FileIdRegistry(std::size_t generationCapacity)
    : capacity_(generationCapacity ? generationCapacity : 1)
{
}

FileIdRegistry& FileIdRegistry::shared()
{
    // Never destroyed: threads still running while the process exits may reach it.
    static FileIdRegistry& registry = *new FileIdRegistry;
    return registry;
}

void FileIdRegistry::record(const FsId& volume, std::uint64_t fileId, std::string_view path)
{
    std::lock_guard lock(mutex_);
    const Key key { volume, fileId };
    if (auto found = current_.find(key); found != current_.end()) {
        if (found->second != path)
            found->second.assign(path);
        return;
    }
    // With a capacity of 2, ids 1 and 2 fill the current table, 3 moves them to the previous one,
    // and 5 drops them.
    if (current_.size() >= capacity_) {
        previous_ = std::move(current_);
        current_ = Table();
    }
    // Erasing the older copy keeps a key in one table only, so no outdated path lingers behind the
    // new one.
    previous_.erase(key);
    current_.emplace(key, std::string(path));
}

std::optional<std::string> FileIdRegistry::lookup(const FsId& volume, std::uint64_t fileId) const
{
    std::lock_guard lock(mutex_);
    const Key key { volume, fileId };
    if (auto found = current_.find(key); found != current_.end())
        return found->second;
    if (auto found = previous_.find(key); found != previous_.end())
        return found->second;
    return std::nullopt;
}

void FileIdRegistry::clear()
{
    std::lock_guard lock(mutex_);
    current_.clear();
    previous_.clear();
}

ssize_t fsgetpath_compat(char* buf, std::size_t bufsize, const FsId* fsid, std::uint64_t objid)
{
    if (!buf || !fsid) {
        errno = EINVAL;
        return -1;
    }
    const auto path = FileIdRegistry::shared().lookup(*fsid, objid);
    if (!path) {
        errno = ENOENT;
        return -1;
    }
    // "/a" needs 3 bytes with its NUL: a buffer of 3 succeeds, one of 2 fails with nothing
    // written.
    const std::size_t length = path->size() + 1;
    if (length > bufsize) {
        errno = ENOSPC;
        return -1;
    }
    std::memcpy(buf, path->c_str(), length);
    return static_cast<ssize_t>(length);
}

} // namespace platform
