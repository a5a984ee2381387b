#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The resource values that the volume list, the disk keys and the package tests read about files
// and the volumes that hold them. Every answer is computed at the call; none is cached by the
// caller's behalf. Absent means "cannot be read".
class FileSystemInfo {
public:
    virtual ~FileSystemInfo() = default;

    // The root paths of the mounted volumes a person browses (hidden ones skipped), in mount
    // order; absent when the mount table cannot be read.
    virtual std::optional<std::vector<std::string>> mountedVolumePaths() const = 0;

    // About the volume that holds `path`:
    virtual std::optional<bool> volumeIsBrowsable(const std::string& path) const = 0;
    virtual std::optional<bool> volumeIsLocal(const std::string& path) const = 0;
    // The file-system type name ("ext4", "apfs", ...).
    virtual std::optional<std::string> fileSystemTypeName(const std::string& path) const = 0;
    virtual std::optional<std::string> volumeName(const std::string& path) const = 0;
    virtual std::optional<std::string> volumeRootPath(const std::string& path) const = 0;
    // Total size in bytes.
    virtual std::optional<std::int64_t> volumeTotalCapacity(const std::string& path) const = 0;
    // False when the value cannot be read; true with `date` absent when the volume has none.
    // Dates are seconds since 2001-01-01 00:00 UTC.
    virtual bool volumeCreationDate(const std::string& path, std::optional<double>& date) const = 0;

    // Whether anything (a file, folder, or what a link points to) exists at `path`.
    virtual bool itemExists(const std::string& path) const = 0;
    // Whether the folder at `path` is a package (a folder shown as one file).
    virtual std::optional<bool> isPackage(const std::string& path) const = 0;

    // Starts delivering mount and unmount notifications to `workspaceNotificationCenter()`
    // (MountWatcher.h) on the main thread. Calling it again changes nothing.
    virtual void watchMounts() = 0;
};

// Reads /proc/self/mountinfo, statx, statvfs and the volume label ioctl.
class LinuxFileSystemInfo final : public FileSystemInfo {
public:
    std::optional<std::vector<std::string>> mountedVolumePaths() const override;
    std::optional<bool> volumeIsBrowsable(const std::string& path) const override;
    std::optional<bool> volumeIsLocal(const std::string& path) const override;
    std::optional<std::string> fileSystemTypeName(const std::string& path) const override;
    std::optional<std::string> volumeName(const std::string& path) const override;
    std::optional<std::string> volumeRootPath(const std::string& path) const override;
    std::optional<std::int64_t> volumeTotalCapacity(const std::string& path) const override;
    bool volumeCreationDate(const std::string& path, std::optional<double>& date) const override;
    bool itemExists(const std::string& path) const override;
    std::optional<bool> isPackage(const std::string& path) const override;
    void watchMounts() override;
};

// The current implementation, from the service registry (the Linux one when none is set).
std::shared_ptr<FileSystemInfo> fileSystemInfo();

// The volume label of the file system mounted at `mountPoint`, where it has one.
std::optional<std::string> volumeLabel(const std::string& mountPoint);

} // namespace platform
