#pragma once

#include "Platform/fs/DirectoryStream.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace trawler {

// One folder entry as a listing reads it. Every field has a default; a listing fills what it
// has data for. Copied freely between threads.
struct FSItemAndAttrs {
    // The listed folder's path as the caller gave it, "/", then `name`.
    std::string fullPath;
    // The entry's name, the bytes the file system gave (normally UTF-8, but not always).
    std::string name;
    bool isDirectory = false;
    // Size in bytes of a regular file; 0 for a folder.
    std::uint64_t fileSize = 0;
    timespec modifyTime {};
    // Zero where the file system keeps no creation time.
    timespec createTime {};
    timespec accessTime {};
    // The volume that holds the entry.
    std::optional<platform::FsId> fileSystem;
    // The entry's file id (inode).
    std::optional<std::uint64_t> object;
};

} // namespace trawler
