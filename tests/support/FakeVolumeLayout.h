#pragma once

#include "Platform/fs/VolumeLayout.h"

#include <optional>
#include <string>
#include <utility>

namespace testsupport {

// The layout that gathers volumes below "/Volumes/" and lists the boot volume there under its
// name ("/Volumes/Macintosh HD"); paths outside "/Volumes/" lie on the boot volume. Its system
// folders are those of that layout, and the user's library folder is "/Users/someone/Library/".
class FakeVolumeLayout final : public platform::VolumeLayout {
public:
    explicit FakeVolumeLayout(std::optional<std::string> bootVolume = "/Volumes/Macintosh HD")
        : boot_(std::move(bootVolume))
    {
    }

    std::string volumesFolder() const override { return "/Volumes/"; }
    std::optional<std::string> bootVolumePath() const override { return boot_; }
    bool rewritesPathsOntoBootVolume() const override { return true; }
    std::string volumeRootOutsideVolumesFolder(std::string_view) const override { return "/"; }
    const std::vector<std::string>& displayPrefixes() const override { return displayPrefixes_; }
    std::vector<std::string> walkSkipFolders(std::string_view volumeRoot) const override
    {
        std::string root(volumeRoot);
        if (root.empty() || root.back() != '/')
            root.push_back('/');
        return { root + "Volumes", root + "Network" };
    }
    const std::vector<std::string>& systemDiskMarkers() const override { return markers_; }
    const std::vector<std::string>& systemFolders() const override { return systemFolders_; }
    const std::vector<std::string>& systemPaths() const override { return systemPaths_; }
    std::optional<std::string> userLibraryFolder() const override { return library_; }
    void setUserLibraryFolder(std::optional<std::string> folder) { library_ = std::move(folder); }

private:
    std::optional<std::string> boot_;
    std::optional<std::string> library_ = "/Users/someone/Library/";
    std::vector<std::string> displayPrefixes_ { "/Volumes/" };
    std::vector<std::string> markers_ { "System", "Applications" };
    std::vector<std::string> systemFolders_ { "/bin", "/cores", "/dev", "/etc", "/home", "/Library",
        "/net", "/Network", "/nfs", "/private", "/sbin", "/System", "/tmp", "/usr", "/var" };
    std::vector<std::string> systemPaths_ { "/Volumes", "/User", "/" };
};

} // namespace testsupport
