/*
 * Turns the kernel's mountinfo text into a list of entries, classifies them by file-system type
 * and finds the one that holds a given path. The text is read whole, split into lines and fields,
 * and decoded field by field, with malformed lines dropped. One parsed list is shared by the
 * process behind a mutex and replaced after the kernel signals a change. Path lookups take that
 * list, try the mount id from statx first and fall back to comparing path text.
 */
#include "Platform/fs/MountTable.h"

#include "Platform/fs/LongPath.h"
#include "Platform/fs/VolumeLayout.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

    // Compared as whole names, so a new "fuse." variant has to be listed by itself. The lists
    // overlap with `isFuseFileSystem`: "fuse.portal" counts as pseudo and as FUSE, and
    // "fuse.sshfs" as network and as FUSE.
    constexpr std::array<std::string_view, 27> pseudoTypes {
        "proc",
        "sysfs",
        "devtmpfs",
        "devpts",
        "cgroup",
        "cgroup2",
        "securityfs",
        "debugfs",
        "tracefs",
        "configfs",
        "fusectl",
        "mqueue",
        "hugetlbfs",
        "bpf",
        "autofs",
        "binfmt_misc",
        "efivarfs",
        "nsfs",
        "ramfs",
        "rpc_pipefs",
        "overlay",
        "squashfs",
        "tmpfs",
        "fuse.portal",
        "fuse.gvfsd-fuse",
        "pstore",
        "selinuxfs",
    };

    constexpr std::array<std::string_view, 13> networkTypes {
        "nfs",
        "nfs4",
        "cifs",
        "smb3",
        "smbfs",
        "9p",
        "afs",
        "ceph",
        "glusterfs",
        "lustre",
        "fuse.sshfs",
        "fuse.rclone",
        "davfs",
    };

    constexpr std::array<std::string_view, 14> nativeTypes {
        "ext2",
        "ext3",
        "ext4",
        "btrfs",
        "xfs",
        "f2fs",
        "zfs",
        "bcachefs",
        "jfs",
        "reiserfs",
        "nilfs2",
        "hfs",
        "hfsplus",
        "apfs",
    };

    // Trees besides the kernel's that hold the system's own mounts, never a user's volume.
    constexpr std::array<std::string_view, 2> systemMountTrees { "/snap", "/boot" };

    template <std::size_t N>
    bool contains(const std::array<std::string_view, N>& list, std::string_view value)
    {
        return std::find(list.begin(), list.end(), value) != list.end();
    }

    // Compares whole options between commas, so "ro" is found in "ro,nosuid" but not in
    // "errors=remount-ro".
    bool hasOption(std::string_view options, std::string_view wanted)
    {
        while (!options.empty()) {
            const auto comma = options.find(',');
            const std::string_view option = options.substr(0, comma);
            if (option == wanted)
                return true;
            if (comma == std::string_view::npos)
                break;
            options.remove_prefix(comma + 1);
        }
        return false;
    }

    // Splits at single blanks (mountinfo never has empty fields).
    std::vector<std::string_view> fields(std::string_view line)
    {
        std::vector<std::string_view> result;
        while (!line.empty()) {
            const auto blank = line.find(' ');
            result.push_back(line.substr(0, blank));
            if (blank == std::string_view::npos)
                break;
            line.remove_prefix(blank + 1);
        }
        return result;
    }

    template <typename T> bool parseNumber(std::string_view text, T& value)
    {
        // Succeeds only when the number fills the whole field and fits the type: "12x", an empty
        // field and an overflowing value all fail.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    }

    std::optional<MountEntry> parseLine(std::string_view line)
    {
        // id parent major:minor root mountpoint options [optional fields...] - type source super
        const auto parts = fields(line);
        // Six fixed fields, the "-" and the three fields after it make ten; the optional fields
        // may be absent altogether.
        if (parts.size() < 10)
            return std::nullopt;
        // The number of optional fields varies, so the last three are located from the "-" rather
        // than by index. The search starts after the six fixed fields, and the 4 below counts the
        // "-" itself.
        const auto separator = std::find(parts.begin() + 6, parts.end(), std::string_view("-"));
        if (separator == parts.end() || parts.end() - separator < 4)
            return std::nullopt;
        MountEntry entry;
        const std::string_view device = parts[2];
        const auto colon = device.find(':');
        // For "8:1" the major number is 8 and the minor 1. A failure in any of the numbers rejects
        // the whole line, so no half-filled entry gets out.
        if (!parseNumber(parts[0], entry.mountId) || !parseNumber(parts[1], entry.parentId)
            || colon == std::string_view::npos || !parseNumber(device.substr(0, colon), entry.major)
            || !parseNumber(device.substr(colon + 1), entry.minor))
            return std::nullopt;
        // Decoding comes after splitting: a mount point "/media/My\040Disk" stays one field, and
        // its blank appears only here.
        entry.root = unescapeMountField(parts[3]);
        entry.mountPoint = unescapeMountField(parts[4]);
        entry.mountOptions = std::string(parts[5]);
        entry.fsType = unescapeMountField(separator[1]);
        entry.source = unescapeMountField(separator[2]);
        entry.superOptions = unescapeMountField(separator[3]);
        return entry;
    }

    bool isOctal(char c) { return c >= '0' && c <= '7'; }

} // namespace

std::string unescapeMountField(std::string_view field)
{
    std::string result;
    result.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three octal digits after the backslash; a shorter or different sequence
        // is copied through unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1])
            && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, the blank.
            const int value
                = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Zero and values past one byte, such as \777 = 511, stay as literal text.
            if (value > 0 && value < 256) {
                result.push_back(static_cast<char>(value));
                // Passes the three digits; the loop's own step passes the backslash.
                i += 3;
                continue;
            }
        }
        result.push_back(field[i]);
    }
    return result;
}

MountList parseMountInfo(std::string_view text)
{
    MountList result;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        if (auto entry = parseLine(line))
            result.push_back(std::move(*entry));
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
    return result;
}

bool isPseudoFileSystem(std::string_view fsType) { return contains(pseudoTypes, fsType); }
bool isNetworkFileSystem(std::string_view fsType) { return contains(networkTypes, fsType); }

bool isFuseFileSystem(std::string_view fsType)
{
    return fsType == "fuse" || fsType == "fuseblk" || fsType.starts_with("fuse.");
}
bool isNativeFileSystem(std::string_view fsType) { return contains(nativeTypes, fsType); }

bool pathIsInside(std::string_view path, std::string_view folder)
{
    // An empty folder contains nothing, although each string starts with it.
    if (folder.empty() || !path.starts_with(folder))
        return false;
    // The prefix must end on a component boundary: "/media/usb2" starts with "/media/usb", but its
    // character at index 10 is "2", so it lies outside. A folder that ends in "/" brings its own
    // boundary.
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

bool isBrowsableMount(const MountEntry& entry)
{
    // Tested before the type, so a root on "overlay" or "tmpfs", as in a container, still counts.
    if (entry.mountPoint == "/")
        return true;
    if (isPseudoFileSystem(entry.fsType))
        return false;
    if (hasOption(entry.mountOptions, "x-gvfs-hide")
        || hasOption(entry.superOptions, "x-gvfs-hide"))
        return false;
    // Removable media mounted by udisks below /run/media/<user>/ are not inside a kernel folder.
    if (isInsideKernelFolder(entry.mountPoint))
        return false;
    return std::none_of(systemMountTrees.begin(), systemMountTrees.end(),
        [&](std::string_view tree) { return pathIsInside(entry.mountPoint, tree); });
}

const MountEntry* mountContaining(const MountList& mounts, std::string_view path)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : mounts) {
        if (!pathIsInside(path, entry.mountPoint))
            continue;
        // On equal length the later entry wins, because a mount stacked on the same point hides
        // the earlier one. The pointer refers into `mounts` and is valid only while that list
        // lives unchanged.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = &entry;
    }
    return best;
}

std::optional<std::string> MountTable::readMountInfo(const char* file)
{
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal may interrupt the read before any data arrives; that is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::shared_ptr<const MountList> MountTable::current()
{
    static std::mutex mutex;
    static int watchFd = -1;
    static std::shared_ptr<const MountList> cached;

    std::lock_guard lock(mutex);
    // Opened before the table is read, so a mount change during the read still flags this
    // descriptor for the next call.
    if (watchFd < 0)
        watchFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    // The first call has no list yet and must read, whatever the poll would say.
    bool changed = !cached;
    if (watchFd >= 0 && cached) {
        // The kernel flags every descriptor of mountinfo after a mount change; polling clears
        // the flag of this descriptor, so a change is seen exactly once here.
        pollfd probe { watchFd, POLLPRI, 0 };
        if (::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLPRI | POLLERR)))
            changed = true;
    } else if (watchFd < 0) {
        changed = true; // nothing tells us about changes: read every time
    }
    if (changed) {
        const auto text = readMountInfo();
        if (!text)
            return nullptr;
        // A new list is made instead of altering the old one, so callers that still hold the
        // earlier pointer keep a consistent snapshot without the lock.
        cached = std::make_shared<const MountList>(parseMountInfo(*text));
    }
    return cached;
}

namespace {
    // The item's mount id, also for a path past the kernel's limit (a search may start that
    // deep): the folder above it is then opened in pieces.
    bool mountIdOf(const std::string& path, struct statx& info)
    {
        if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) == 0)
            return true;
        const std::size_t slash = path.rfind('/');
        // Only a path that is too long is worth a second try, and it needs a parent folder other
        // than "/" to start from.
        if (errno != ENAMETOOLONG || slash == std::string::npos || slash == 0)
            return false;
        const int folder = openFolderAtPath(path.substr(0, slash));
        if (folder < 0)
            return false;
        // Just the last name is passed, relative to the opened parent, which keeps the call within
        // the limit.
        const bool found
            = ::statx(folder, path.c_str() + slash + 1, AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) == 0;
        ::close(folder);
        return found;
    }
} // namespace

std::optional<MountEntry> MountTable::mountForPath(const std::string& path)
{
    const auto mounts = current();
    if (!mounts || path.empty())
        return std::nullopt;
    struct statx info { };
    if (!mountIdOf(path, info))
        return std::nullopt;
    // A kernel that does not report mount ids leaves this bit clear, and `stx_mnt_id` then means
    // nothing.
    if (info.stx_mask & STATX_MNT_ID) {
        const std::uint64_t mountId = info.stx_mnt_id;
        for (auto it = mounts->rbegin(); it != mounts->rend(); ++it) {
            if (static_cast<std::uint64_t>(it->mountId) == mountId)
                return *it;
        }
    }
    // Also reached when the id is not in the list, for instance when the mount appeared after the
    // list was read. This comparison does not resolve symbolic links. The entry is returned as a
    // copy, so it outlives the list.
    if (const MountEntry* entry = mountContaining(*mounts, path))
        return *entry;
    return std::nullopt;
}

} // namespace platform
