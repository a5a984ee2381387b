/*
 * Holds the mounted volumes, with flags worked out for each as it is added, and answers look-ups
 * from memory. Construction reads the current mounts; create() subscribes to mount and unmount
 * notifications afterwards, because the handlers need a weak pointer that works only once a shared
 * pointer owns the object. A notification changes the list first and then asks for the location
 * pop-up to be rebuilt. The mutex covers the list alone: file system queries and sorting happen
 * outside it, on local values.
 */
#include "Dragnet/core/SearchLocationCache.h"

#include "Dragnet/core/VolumeURLs.h"
#include "Platform/fs/FileSystemInfo.h"
#include "Platform/fs/MountWatcher.h"
#include "Platform/fs/VolumeLayout.h"

#include <algorithm>

namespace trawler {

namespace {
    std::string appendingComponent(const std::string& folder, const std::string& name)
    {
        // Spares a double slash at the root: "/" and "etc" give "/etc", just as "/data" and "etc"
        // give "/data/etc".
        if (!folder.empty() && folder.back() == '/')
            return folder + name;
        return folder + "/" + name;
    }

    // The mount point a notification names, in the form volume paths have in the list.
    std::optional<std::string> devicePath(const platform::Notification& notification)
    {
        const QVariant value = notification.userInfo.value(platform::workspaceDevicePathKey);
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        std::string path = value.toString().toStdString();
        // remove() compares paths exactly, so "/media/disk/" has to become "/media/disk" to match
        // its entry.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }
} // namespace

std::vector<std::string> toURLs(const std::vector<URLWithInfo>& volumes)
{
    std::vector<std::string> urls;
    urls.reserve(volumes.size());
    for (const URLWithInfo& volume : volumes)
        urls.push_back(volume.url);
    return urls;
}

SearchLocationCache& SearchLocationCache::shared()
{
    static const std::shared_ptr<SearchLocationCache> instance = create();
    return *instance;
}

std::shared_ptr<SearchLocationCache> SearchLocationCache::create()
{
    std::shared_ptr<SearchLocationCache> cache(new SearchLocationCache());
    cache->watchForDiskMountOrUnmount();
    return cache;
}

SearchLocationCache::SearchLocationCache()
    : bootVolumeURL_(trawler::bootVolumeURL())
{
    const auto mounted = platform::fileSystemInfo()->mountedVolumePaths();
    if (!mounted)
        return;
    for (const std::string& url : fixBootVolumeURLs(*mounted))
        add(url);
}

SearchLocationCache::~SearchLocationCache()
{
    for (const auto token : observers_)
        platform::workspaceNotificationCenter().removeObserver(token);
}

void SearchLocationCache::watchForDiskMountOrUnmount()
{
    auto& center = platform::workspaceNotificationCenter();
    // A shared pointer held by the callbacks would keep the list alive while they are registered,
    // and the destructor that removes them would not run. With a weak one, a late notification
    // finds no list and does nothing.
    const std::weak_ptr<SearchLocationCache> weak = weak_from_this();
    observers_.push_back(center.addObserver(
        platform::workspaceDidUnmountNotification, [weak](const platform::Notification& note) {
            if (const auto cache = weak.lock())
                cache->didUnmountNotification(note);
        }));
    observers_.push_back(center.addObserver(
        platform::workspaceDidMountNotification, [weak](const platform::Notification& note) {
            if (const auto cache = weak.lock())
                cache->mountNotification(note);
        }));
    platform::fileSystemInfo()->watchMounts();
}

void SearchLocationCache::mountNotification(const platform::Notification& notification)
{
    const auto path = devicePath(notification);
    if (!path)
        return;
    add(*path);
    // Posted once add() has released the lock, so an observer that reads the volumes during the
    // post does not deadlock. It is posted even when add() left the volume out.
    platform::NotificationCenter::defaultCenter().post(RebuildLocationPopupNotification);
}

void SearchLocationCache::didUnmountNotification(const platform::Notification& notification)
{
    const auto path = devicePath(notification);
    if (!path)
        return;
    remove(*path);
    platform::NotificationCenter::defaultCenter().post(RebuildLocationPopupNotification);
}

void SearchLocationCache::add(const std::string& disk)
{
    const auto info = platform::fileSystemInfo();
    if (info->volumeIsBrowsable(disk) == false)
        return;
    URLWithInfo volume;
    volume.url = disk;
    volume.isMacFS = isMacFormatted(disk);
    // The marker folder counts on a native volume only; for another file system the test stops
    // before looking for it.
    volume.isBackup
        = volume.isMacFS && info->itemExists(appendingComponent(disk, backupsFolderName));
    // A volume whose locality is unknown is taken as local.
    volume.isLocal = info->volumeIsLocal(disk).value_or(true);
    if (volume.isMacFS) {
        const auto& markers = platform::volumeLayout()->systemDiskMarkers();
        // Every marker has to exist on the volume; an empty marker list would make this true.
        volume.isSystemDisk
            = std::all_of(markers.begin(), markers.end(), [&](const std::string& marker) {
                  return info->itemExists(appendingComponent(disk, marker));
              });
    }
    // Taken after the queries above, so readers don't wait while a disk answers.
    std::lock_guard lock(mutex_);
    disks_.push_back(std::move(volume));
}

void SearchLocationCache::remove(const std::string& disk)
{
    std::lock_guard lock(mutex_);
    // Takes out every entry with this path, since add() does not look for an existing one.
    std::erase_if(disks_, [&](const URLWithInfo& volume) { return volume.url == disk; });
}

std::vector<URLWithInfo> SearchLocationCache::disks() const
{
    std::lock_guard lock(mutex_);
    return disks_;
}

std::vector<URLWithInfo> SearchLocationCache::volumes() const
{
    std::vector<URLWithInfo> all = disks();
    std::vector<URLWithInfo> result;
    result.reserve(all.size());
    // With "/" as the boot volume, entries "/media/b", "/", "/data" come back as "/", "/data",
    // "/media/b". A boot volume absent from the list is not made up, and when none is known all
    // entries are sorted by path.
    if (bootVolumeURL_) {
        const auto boot = std::find_if(all.begin(), all.end(),
            [&](const URLWithInfo& volume) { return volume.url == *bootVolumeURL_; });
        if (boot != all.end())
            result.push_back(*boot);
        std::erase_if(
            all, [&](const URLWithInfo& volume) { return volume.url == *bootVolumeURL_; });
    }
    std::stable_sort(all.begin(), all.end(),
        [](const URLWithInfo& a, const URLWithInfo& b) { return a.url < b.url; });
    result.insert(result.end(), all.begin(), all.end());
    return result;
}

std::optional<URLWithInfo> SearchLocationCache::info(std::string_view forDisk) const
{
    std::lock_guard lock(mutex_);
    for (const URLWithInfo& volume : disks_) {
        if (volume.url == forDisk)
            return volume;
    }
    return std::nullopt;
}

bool SearchLocationCache::isAppOnNonRootButBootableDisk(std::string_view path) const
{
    // The closing slash matters: "/Applications2/x" is not caught here and goes on to the volume
    // test.
    if (path.starts_with("/Applications/") || path.starts_with("/System/"))
        return false;
    // The volume part of the path: below the volumes folder the next component names the
    // volume; elsewhere the layout tells the volume root. A path that is the volume itself, or
    // that lies on the root volume, is not on another disk.
    const std::string root = platform::volumeLayout()->volumeRootOf(path);
    if (root == "/" || root == path)
        return false;
    const auto volume = info(root);
    // A root with no entry in the list, such as a volume that add() left out, gives false.
    return volume && volume->isSystemDisk;
}

} // namespace trawler
