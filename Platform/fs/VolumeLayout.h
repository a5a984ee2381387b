#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where volumes appear in the file-system namespace. The path algorithms of the volume lists,
// search locations and system-folder tests are written once against these values: a layout that
// gathers volumes below "/Volumes/" and lists the boot volume under an alias there, and the
// Linux layout, where the boot volume is "/" and volumes are mount points anywhere.
class VolumeLayout {
public:
    virtual ~VolumeLayout() = default;

    // The folder (with its trailing "/") whose children are the volumes' mount points; empty
    // when mount points may lie anywhere.
    virtual std::string volumesFolder() const = 0;
    // The path under which the boot volume is listed and searched; absent when it cannot be
    // told. Asked anew at every use.
    virtual std::optional<std::string> bootVolumePath() const = 0;
    // Whether a path outside `volumesFolder()` is put behind `bootVolumePath()` before it is
    // compared with a location.
    virtual bool rewritesPathsOntoBootVolume() const = 0;
    // The volume root of a path that does not lie below `volumesFolder()`.
    virtual std::string volumeRootOutsideVolumesFolder(std::string_view path) const = 0;
    // Prefixes (with their trailing "/") that the display form of a path drops; the first that
    // matches wins. (The lists are asked for on hot paths: layouts keep them ready.)
    virtual const std::vector<std::string>& displayPrefixes() const = 0;
    // Absolute folders that a walk starting at `volumeRoot` never enters (other volumes are
    // searched as volumes of their own).
    virtual std::vector<std::string> walkSkipFolders(std::string_view volumeRoot) const = 0;
    // Items that must all exist at a volume's root for it to hold an operating system.
    virtual const std::vector<std::string>& systemDiskMarkers() const = 0;
    // The operating system's folders: a path inside one of them (on a component boundary) is a
    // system path.
    virtual const std::vector<std::string>& systemFolders() const = 0;
    // Paths that are system paths themselves, while what lies inside them need not be.
    virtual const std::vector<std::string>& systemPaths() const = 0;
    // The user's folder of system-managed support files, with its trailing "/"; absent where
    // there is none.
    virtual std::optional<std::string> userLibraryFolder() const = 0;

    // The form in which paths are compared with search locations: a path outside the volumes
    // folder is put behind the boot volume's path where the layout rewrites paths.
    std::string locationForm(std::string_view path) const;
    // The path of the volume that holds `path`: below the volumes folder the first component
    // after it names the volume ("/Volumes/Data/x" lies on "/Volumes/Data", "/Volumes/Data" is
    // itself); any other path lies on `volumeRootOutsideVolumesFolder`.
    std::string volumeRootOf(std::string_view path) const;
    // The path as it lies on its own volume, for the system-folder test: below a display prefix
    // the next component names a volume, so "/Volumes/Data/System/x" is tested as "/System/x"
    // and a bare "/Volumes/Data" as "Data" (which matches no system folder). Other paths stay as
    // they are.
    // The result is a part of `path`.
    std::string_view pathOnVolume(std::string_view path) const;
    // The path shown to a person: the first matching display prefix dropped.
    std::string displayPath(std::string_view path) const;
};

// Linux: the boot volume is "/", paths are never rewritten, the volume root of a path is its
// longest browsable mount point, and the display form drops "/media/<user>/",
// "/run/media/<user>/" and "/mnt/".
class LinuxVolumeLayout final : public VolumeLayout {
public:
    LinuxVolumeLayout();
    std::string volumesFolder() const override { return {}; }
    std::optional<std::string> bootVolumePath() const override { return std::string("/"); }
    bool rewritesPathsOntoBootVolume() const override { return false; }
    std::string volumeRootOutsideVolumesFolder(std::string_view path) const override;
    const std::vector<std::string>& displayPrefixes() const override { return displayPrefixes_; }
    std::vector<std::string> walkSkipFolders(std::string_view volumeRoot) const override;
    const std::vector<std::string>& systemDiskMarkers() const override;
    const std::vector<std::string>& systemFolders() const override;
    const std::vector<std::string>& systemPaths() const override;
    // Hidden folders (".local", ".cache") hold such files here, and they are invisible anyway.
    std::optional<std::string> userLibraryFolder() const override { return std::nullopt; }

private:
    std::vector<std::string> displayPrefixes_;
};

// The current layout, from the service registry (the Linux layout when none is set).
std::shared_ptr<const VolumeLayout> volumeLayout();

// The kernel's and the running system's own trees: /proc, /sys, /dev and /run. They hold no
// user's files and no volume a user searches, so no walk enters them.
const std::vector<std::string>& kernelFolders();
// Whether `path` is one of `kernelFolders()` or lies inside one (on a component boundary). The
// removable media that udisks mounts below /run/media/<user>/ are the user's: a path below
// /run/media is not inside (/run/media itself is).
bool isInsideKernelFolder(std::string_view path);

} // namespace platform
