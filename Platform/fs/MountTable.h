#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of /proc/self/mountinfo, with the escaped fields (\040 and friends) decoded.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root; // the folder of the file system that is mounted
    std::string mountPoint;
    std::string mountOptions;
    std::string fsType;
    std::string source;
    std::string superOptions;
};

using MountList = std::vector<MountEntry>;

// Parses mountinfo text; lines that do not have the expected shape are skipped.
MountList parseMountInfo(std::string_view text);
// Decodes the octal escapes the kernel writes for blanks, tabs, line breaks and backslashes.
std::string unescapeMountField(std::string_view field);

// The file-system kinds, kept as data (see the lists below in MountTable.cpp).
bool isPseudoFileSystem(std::string_view fsType);
bool isNetworkFileSystem(std::string_view fsType);
// A file system served by a program in user space ("fuse", "fuseblk", "fuse.<name>"): it may be
// remote, slow or endless, whatever it claims to be.
bool isFuseFileSystem(std::string_view fsType);
// The native Unix file systems that stand in for "Mac-formatted" volumes.
bool isNativeFileSystem(std::string_view fsType);

// Whether a mount is a volume a person would browse: no pseudo file system, nothing below the
// kernel's and the system's own trees, not hidden by "x-gvfs-hide". "/" always is.
bool isBrowsableMount(const MountEntry& entry);

// True when `path` equals `folder` or continues with "/" after it ("/" contains every absolute
// path).
bool pathIsInside(std::string_view path, std::string_view folder);

// The mount that holds `path` among `mounts`: the last entry whose mount point is the longest
// one containing the path on a component boundary. Text only; no file-system access.
const MountEntry* mountContaining(const MountList& mounts, std::string_view path);

class MountTable {
public:
    // The current table of this process, re-read only when the kernel reports a change (a poll
    // on an open mountinfo descriptor). Absent when /proc/self/mountinfo cannot be read.
    static std::shared_ptr<const MountList> current();

    // The mount that holds `path`: found by the mount id of `statx` where the kernel gives it,
    // else by the longest mount point. Absent when the path or the table cannot be read.
    static std::optional<MountEntry> mountForPath(const std::string& path);

    // Reads the whole file at once (procfs files must be read in one go to be consistent).
    static std::optional<std::string> readMountInfo(const char* file = "/proc/self/mountinfo");
};

} // namespace platform
