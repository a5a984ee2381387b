/*
 * Answers questions about volumes and paths on Linux. Most volume questions first find the mount
 * that holds the path through the mount table, then judge that entry or query its mount point;
 * capacity and existence go straight to a system call on the path. The class keeps no state of its
 * own, so answers follow mounts as they change. Callers get the object from `fileSystemInfo()`,
 * which prefers a registered implementation.
 */
#include "Platform/fs/FileSystemInfo.h"

#include "Platform/Services.h"
#include "Platform/fs/MountTable.h"
#include "Platform/fs/MountWatcher.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {
    // Seconds between 1970-01-01 and 2001-01-01, both UTC.
    constexpr double referenceDateOffset = 978307200.0;

    // stat follows links, so a link to a folder counts as a folder; a path that cannot be read
    // does not.
    bool isDirectory(const std::string& path)
    {
        struct stat info { };
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    // A file bind-mounted over another (containers do this for /etc/hosts) is no volume.
    bool isBrowsableVolume(const MountEntry& entry)
    {
        return isBrowsableMount(entry) && isDirectory(entry.mountPoint);
    }
} // namespace

// A file system without label support, an empty label and a mount point that cannot be opened all
// give no label, so callers need a fallback name.
std::optional<std::string> volumeLabel(const std::string& mountPoint)
{
    const int fd = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The extra zeroed byte keeps the text terminated even when the label has the full FSLABEL_MAX
    // length.
    char label[FSLABEL_MAX + 1] = {};
    const int result = ::ioctl(fd, FS_IOC_GETFSLABEL, label);
    ::close(fd);
    if (result != 0 || label[0] == '\0')
        return std::nullopt;
    return std::string(label);
}

std::optional<std::vector<std::string>> LinuxFileSystemInfo::mountedVolumePaths() const
{
    const auto mounts = MountTable::current();
    if (!mounts)
        return std::nullopt;
    std::vector<std::string> paths;
    for (const MountEntry& entry : *mounts) {
        // This finds only mount points already accepted. A rejected one that appears again is
        // judged again, with the same outcome, since the top mount is the same.
        if (std::find(paths.begin(), paths.end(), entry.mountPoint) != paths.end())
            continue;
        // A later mount over the same point hides the earlier one; judge the top one.
        const MountEntry* top = &entry;
        for (const MountEntry& other : *mounts) {
            if (other.mountPoint == entry.mountPoint)
                top = &other;
        }
        if (isBrowsableVolume(*top))
            paths.push_back(entry.mountPoint);
    }
    return paths;
}

std::optional<bool> LinuxFileSystemInfo::volumeIsBrowsable(const std::string& path) const
{
    const auto mount = MountTable::mountForPath(path);
    if (!mount)
        return std::nullopt;
    return isBrowsableVolume(*mount);
}

std::optional<bool> LinuxFileSystemInfo::volumeIsLocal(const std::string& path) const
{
    const auto mount = MountTable::mountForPath(path);
    if (!mount)
        return std::nullopt;
    // The root counts as local whatever its type; elsewhere the file system type decides.
    return mount->mountPoint == "/" || !isNetworkFileSystem(mount->fsType);
}

std::optional<std::string> LinuxFileSystemInfo::fileSystemTypeName(const std::string& path) const
{
    const auto mount = MountTable::mountForPath(path);
    if (!mount || mount->fsType.empty())
        return std::nullopt;
    return mount->fsType;
}

// Tries the label first, then a fixed name for the root, then the last part of the mount point:
// "/media/usb" gives "usb". The root needs its own case because the text after its only slash is
// empty.
std::optional<std::string> LinuxFileSystemInfo::volumeName(const std::string& path) const
{
    const auto mount = MountTable::mountForPath(path);
    if (!mount)
        return std::nullopt;
    if (auto label = volumeLabel(mount->mountPoint))
        return label;
    if (mount->mountPoint == "/")
        return std::string("Root");
    const auto slash = mount->mountPoint.find_last_of('/');
    return mount->mountPoint.substr(slash + 1);
}

std::optional<std::string> LinuxFileSystemInfo::volumeRootPath(const std::string& path) const
{
    const auto mount = MountTable::mountForPath(path);
    if (!mount)
        return std::nullopt;
    return mount->mountPoint;
}

std::optional<std::int64_t> LinuxFileSystemInfo::volumeTotalCapacity(const std::string& path) const
{
    struct statvfs info { };
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // f_blocks counts units of f_frsize, not f_bsize: 1000 blocks of 4096 bytes make 4096000.
    // Widening both factors first keeps the product in 64 bits.
    return static_cast<std::int64_t>(info.f_blocks) * static_cast<std::int64_t>(info.f_frsize);
}

bool LinuxFileSystemInfo::volumeCreationDate(
    const std::string& path, std::optional<double>& date) const
{
    // Cleared first, so a failed call never leaves the caller an old date.
    date.reset();
    const auto root = volumeRootPath(path);
    if (!root)
        return false;
    struct statx info { };
    if (::statx(AT_FDCWD, root->c_str(), AT_NO_AUTOMOUNT, STATX_BTIME, &info) != 0)
        return false;
    // The root folder is made with the file system, so its birth time dates the volume.
    if ((info.stx_mask & STATX_BTIME)
        && (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0))
        date = static_cast<double>(info.stx_btime.tv_sec) - referenceDateOffset
            + static_cast<double>(info.stx_btime.tv_nsec) / 1e9;
    return true;
}

bool LinuxFileSystemInfo::itemExists(const std::string& path) const
{
    // access follows links, so a link whose target is gone counts as missing.
    return ::access(path.c_str(), F_OK) == 0;
}

std::optional<bool> LinuxFileSystemInfo::isPackage(const std::string&) const
{
    // Linux file managers show no folder as a single file.
    return false;
}

void LinuxFileSystemInfo::watchMounts() { MountWatcher::startShared(); }

std::shared_ptr<FileSystemInfo> fileSystemInfo()
{
    // The registry is asked at each call, so an implementation set later takes effect for new
    // callers. The fallback is built once, on first need, and then shared.
    if (auto info = services().fileSystemInfo)
        return info;
    static const auto fallback = std::make_shared<LinuxFileSystemInfo>();
    return fallback;
}

} // namespace platform
