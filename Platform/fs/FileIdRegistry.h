#pragma once

#include "Platform/fs/DirectoryStream.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

// Linux has no unprivileged call that turns an inode back into a path, so the listings that
// hand out file ids remember the path under (volume, file id) here. The table is bounded: it
// keeps two generations and drops the older one when the newer fills up, so ids seen long ago
// may be forgotten (their lookups fail with ENOENT, as for an id never seen).
class FileIdRegistry {
public:
    explicit FileIdRegistry(std::size_t generationCapacity = 1 << 18);

    static FileIdRegistry& shared();

    void record(const FsId& volume, std::uint64_t fileId, std::string_view path);
    std::optional<std::string> lookup(const FsId& volume, std::uint64_t fileId) const;
    void clear();

private:
    struct Key {
        FsId volume;
        std::uint64_t fileId = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    using Table = std::unordered_map<Key, std::string, KeyHash>;

    mutable std::mutex mutex_;
    std::size_t capacity_;
    Table current_;
    Table previous_;
};

// The full path of the item with the file id `objid` on the volume `fsid`, written as a
// NUL-terminated string into `buf` of `bufsize` bytes. Returns the path's length counting its
// NUL (> 0); -1 with errno ENOENT when the id is unknown, EINVAL for a null argument, ENOSPC when
// the path with its NUL does not fit into the buffer (a path that fits exactly succeeds).
ssize_t fsgetpath_compat(char* buf, std::size_t bufsize, const FsId* fsid, std::uint64_t objid);

} // namespace platform
