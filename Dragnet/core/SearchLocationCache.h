#pragma once

#include "Dragnet/core/URLWithInfo.h"
#include "Platform/foundation/NotificationCenter.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trawler {

// The application's list of mounted volumes. Made from the mounted volumes on first use, then
// kept current from the workspace's mount and unmount notifications; after every change it
// posts "RebuildLocationPopup" on the default notification centre.
//
// The list is read from many queues while the notification handlers change it on the main
// thread: it is guarded by a lock, and readers get copies.
class SearchLocationCache : public std::enable_shared_from_this<SearchLocationCache> {
public:
    static inline const QString RebuildLocationPopupNotification
        = QStringLiteral("RebuildLocationPopup");
    // The name of the marker folder that makes a native volume a backup volume.
    static constexpr const char* backupsFolderName = "Backups.backupdb";

    // The one instance, made on first use (safely against concurrent first uses).
    static SearchLocationCache& shared();
    // A new list from the current mounts, observing the workspace notifications while it lives.
    // The shared instance is made this way; tests make their own.
    static std::shared_ptr<SearchLocationCache> create();
    ~SearchLocationCache();
    SearchLocationCache(const SearchLocationCache&) = delete;
    SearchLocationCache& operator=(const SearchLocationCache&) = delete;

    // Every volume in display order: the boot volume first, then the others by path (plain
    // byte order, so "Zip" sorts before "backup"). A copy.
    std::vector<URLWithInfo> volumes() const;
    // The first volume whose path equals `forDisk` exactly.
    std::optional<URLWithInfo> info(std::string_view forDisk) const;
    // Whether `path` lies on a volume other than the root one that holds an operating system.
    bool isAppOnNonRootButBootableDisk(std::string_view path) const;

    // The volumes in the order they entered the list (a copy).
    std::vector<URLWithInfo> disks() const;
    // The boot volume's path as it was when the list was made.
    const std::optional<std::string>& bootVolumeURL() const { return bootVolumeURL_; }

private:
    SearchLocationCache();
    void watchForDiskMountOrUnmount();
    void mountNotification(const platform::Notification& notification);
    void didUnmountNotification(const platform::Notification& notification);
    void add(const std::string& disk);
    void remove(const std::string& disk);

    mutable std::mutex mutex_;
    std::vector<URLWithInfo> disks_;
    std::optional<std::string> bootVolumeURL_;
    std::vector<platform::NotificationCenter::Token> observers_;
};

} // namespace trawler
