/*
 * Turns paths into the forms that the rest of the program compares, tests and shows, using the
 * values a layout supplies through its virtual methods. The shared algorithms work by plain prefix
 * tests, so the trailing "/" on the folder and on the display prefixes is what keeps matches on
 * component boundaries. The Linux layout has no volumes folder, which sends `volumeRootOf` on to
 * the mount table. Callers reach the layout in force through `volumeLayout()`.
 */
#include "Platform/fs/VolumeLayout.h"

#include "Platform/Services.h"
#include "Platform/fs/MountTable.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

// With "/Volumes/Boot" as the boot path, "/etc/hosts" becomes "/Volumes/Boot/etc/hosts". Relative
// paths, paths already below the folder, and all paths while the boot volume is unknown come back
// unchanged.
std::string VolumeLayout::locationForm(std::string_view path) const
{
    if (!rewritesPathsOntoBootVolume() || !path.starts_with('/'))
        return std::string(path);
    const std::string folder = volumesFolder();
    if (!folder.empty() && path.starts_with(folder))
        return std::string(path);
    const auto boot = bootVolumePath();
    if (!boot)
        return std::string(path);
    return *boot + std::string(path);
}

std::string VolumeLayout::volumeRootOf(std::string_view path) const
{
    const std::string folder = volumesFolder();
    if (folder.empty() || !path.starts_with(folder))
        return volumeRootOutsideVolumesFolder(path);
    const std::string_view rest = path.substr(folder.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::string(path);
    return folder + std::string(rest.substr(0, slash));
}

std::string_view VolumeLayout::pathOnVolume(std::string_view path) const
{
    for (const std::string& prefix : displayPrefixes()) {
        if (prefix.empty() || !path.starts_with(prefix))
            continue;
        // For "/mnt/disk/usr/x" the rest is "disk/usr/x" and the result "/usr/x". The slash is
        // kept because system folders are listed as absolute paths.
        const std::string_view rest = path.substr(prefix.size());
        const auto slash = rest.find('/');
        return slash == std::string_view::npos ? rest : rest.substr(slash);
    }
    return path;
}

std::string VolumeLayout::displayPath(std::string_view path) const
{
    // Unlike `pathOnVolume`, this keeps the volume's name: "/mnt/disk/a" is shown as "disk/a".
    for (const std::string& prefix : displayPrefixes()) {
        if (!prefix.empty() && path.starts_with(prefix))
            return std::string(path.substr(prefix.size()));
    }
    return std::string(path);
}

namespace {
    std::string currentUserName()
    {
        passwd entry {};
        passwd* found = nullptr;
        char buffer[4096];
        // A return of 0 with `found` null means that the user has no entry, so both are tested.
        // The name points into `buffer` and is copied into the returned string before the buffer
        // goes.
        if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found
            && found->pw_name)
            return found->pw_name;
        const char* user = std::getenv("USER");
        return user ? user : "";
    }
} // namespace

std::string LinuxVolumeLayout::volumeRootOutsideVolumesFolder(std::string_view path) const
{
    const auto mounts = MountTable::current();
    if (!mounts)
        return "/";
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : *mounts) {
        if (!isBrowsableMount(entry) || !pathIsInside(path, entry.mountPoint))
            continue;
        // The longest mount point is the innermost one: "/mnt/disk" beats "/" for "/mnt/disk/a".
        // With equal lengths the later entry of the list wins.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = &entry;
    }
    return best ? best->mountPoint : std::string("/");
}

LinuxVolumeLayout::LinuxVolumeLayout()
{
    const std::string user = currentUserName();
    // Without a name the prefixes would become "/media//", so they are left out.
    if (!user.empty()) {
        displayPrefixes_.push_back("/media/" + user + "/");
        displayPrefixes_.push_back("/run/media/" + user + "/");
    }
    displayPrefixes_.push_back("/mnt/");
}

const std::vector<std::string>& LinuxVolumeLayout::systemDiskMarkers() const
{
    static const auto& markers = *new const std::vector<std::string> { "usr", "etc" };
    return markers;
}

const std::vector<std::string>& LinuxVolumeLayout::systemFolders() const
{
    // Never destroyed, as the other lists here: walker and catalog threads may still read them
    // while the process exits.
    static const auto& folders = *new const std::vector<std::string> { "/bin", "/boot", "/dev",
        "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/lost+found", "/proc", "/run", "/sbin",
        "/snap", "/sys", "/tmp", "/usr", "/var" };
    return folders;
}

const std::vector<std::string>& LinuxVolumeLayout::systemPaths() const
{
    // "/" has to stand here and not among the system folders, since every absolute path lies
    // inside it.
    static const auto& paths = *new const std::vector<std::string> { "/", "/media", "/mnt" };
    return paths;
}

std::vector<std::string> LinuxVolumeLayout::walkSkipFolders(std::string_view) const
{
    return kernelFolders();
}

const std::vector<std::string>& kernelFolders()
{
    static const auto& folders
        = *new const std::vector<std::string> { "/proc", "/sys", "/dev", "/run" };
    return folders;
}

bool isInsideKernelFolder(std::string_view path)
{
    constexpr std::string_view media = "/run/media";
    // This has to come before the loop, where "/run" would claim the media too. The size test lets
    // "/run/media" itself go on to the loop and count as inside.
    if (pathIsInside(path, media) && path.size() > media.size())
        return false;
    for (const std::string& folder : kernelFolders()) {
        if (pathIsInside(path, folder))
            return true;
    }
    return false;
}

std::shared_ptr<const VolumeLayout> volumeLayout()
{
    // The registry is asked at each call, so a layout set later takes effect even after the
    // fallback was handed out.
    if (auto layout = services().volumeLayout)
        return layout;
    static const auto fallback = std::make_shared<const LinuxVolumeLayout>();
    return fallback;
}

} // namespace platform
