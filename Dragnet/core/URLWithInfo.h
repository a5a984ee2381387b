#pragma once

#include <string>
#include <vector>

namespace trawler {

// One mounted volume and what kind it is. The flags are computed once, when the volume enters
// the volume list.
struct URLWithInfo {
    // The volume's root (a path; see VolumeURLs.h).
    std::string url;
    // A native file system of the platform ("Linux disks").
    bool isMacFS = false;
    // Native, with "Backups.backupdb" at its root.
    bool isBackup = false;
    // Not a network volume (true when that cannot be read).
    bool isLocal = true;
    // Native, with every system-disk marker of the volume layout at its root.
    bool isSystemDisk = false;

    bool operator==(const URLWithInfo&) const = default;
};

// The `url` of each entry, in the same order.
std::vector<std::string> toURLs(const std::vector<URLWithInfo>& volumes);

} // namespace trawler
