#pragma once

#include "Dragnet/engines/DiskCatalogLister.h"
#include "FakeClock.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// Folders, file ids and volumes described by the test, for the disk catalog. Every entry added
// gets the next file id, exists until removed, and its id leads to its path until it is moved
// or removed. Optionally each listing moves a fake clock, so that time budgets run out after a
// chosen number of folders.
class FakeDiskCatalogLister final : public trawler::DiskCatalogLister {
public:
    static constexpr platform::FsId volume { { 1, 2 } };

    // Entries ending in "/" are folders (listed without their own contents, which another
    // `addFolder` gives); the others are files of `fileSize` bytes.
    void addFolder(const std::string& path, const std::vector<std::string>& entries,
        std::uint64_t fileSize = 100)
    {
        std::lock_guard lock(mutex_);
        auto& listing = folders_[path];
        for (std::string name : entries) {
            const bool isFolder = !name.empty() && name.back() == '/';
            if (isFolder)
                name.pop_back();
            trawler::FSItemAndAttrs item;
            item.fullPath = path + "/" + name;
            item.name = name;
            item.isDirectory = isFolder;
            item.fileSize = isFolder ? 0 : fileSize;
            item.createTime.tv_sec = 1000;
            item.modifyTime.tv_sec = 2000;
            item.accessTime.tv_sec = 3000;
            item.fileSystem = volume;
            item.object = nextId_++;
            ItemStat stat { isFolder, item.fileSize, 1000, 2000, 3000 };
            items_[item.fullPath] = stat;
            idPaths_[*item.object] = item.fullPath;
            listing.push_back(std::move(item));
        }
    }
    // The listing of `path` fails for want of a buffer.
    void failBuffer(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        noBuffer_.insert(path);
    }
    void removeItem(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        items_.erase(path);
        for (auto it = idPaths_.begin(); it != idPaths_.end();)
            it = it->second == path ? idPaths_.erase(it) : std::next(it);
    }
    // The item keeps its id under a new path (a rename).
    void moveItem(const std::string& from, const std::string& to)
    {
        std::lock_guard lock(mutex_);
        const auto stat = items_.find(from);
        if (stat == items_.end())
            return;
        items_[to] = stat->second;
        items_.erase(from);
        for (auto& [id, path] : idPaths_)
            if (path == from)
                path = to;
    }
    // The volume at `disk` cannot be read.
    void failVolume(const std::string& disk)
    {
        std::lock_guard lock(mutex_);
        badVolumes_.insert(disk);
    }
    void advanceClockPerListing(std::shared_ptr<FakeClock> clock, double seconds)
    {
        std::lock_guard lock(mutex_);
        clock_ = std::move(clock);
        secondsPerListing_ = seconds;
    }

    std::vector<std::string> listedPaths() const
    {
        std::lock_guard lock(mutex_);
        return listed_;
    }
    void clearListedPaths()
    {
        std::lock_guard lock(mutex_);
        listed_.clear();
    }
    std::size_t notedIdCount() const
    {
        std::lock_guard lock(mutex_);
        return notedIds_;
    }

    std::optional<std::vector<trawler::FSItemAndAttrs>> contentsOfDirectory(
        const std::string& path) override
    {
        std::lock_guard lock(mutex_);
        listed_.push_back(path);
        if (clock_)
            clock_->advance(secondsPerListing_);
        if (noBuffer_.count(path))
            return std::nullopt;
        const auto found = folders_.find(path);
        if (found == folders_.end())
            return std::vector<trawler::FSItemAndAttrs>();
        std::vector<trawler::FSItemAndAttrs> present;
        for (const auto& item : found->second)
            if (items_.count(item.fullPath))
                present.push_back(item);
        return present;
    }
    std::optional<platform::FsId> volumeId(const std::string& disk) override
    {
        std::lock_guard lock(mutex_);
        if (badVolumes_.count(disk))
            return std::nullopt;
        return volume;
    }
    std::optional<std::string> pathOfFileId(
        const platform::FsId& onVolume, std::uint64_t id) override
    {
        std::lock_guard lock(mutex_);
        if (!(onVolume == volume))
            return std::nullopt;
        const auto found = idPaths_.find(id);
        if (found == idPaths_.end())
            return std::nullopt;
        return found->second;
    }
    std::optional<ItemStat> statItem(const std::string& path) override
    {
        std::lock_guard lock(mutex_);
        const auto found = items_.find(path);
        if (found == items_.end())
            return std::nullopt;
        return found->second;
    }
    void noteFileId(const trawler::FSItemAndAttrs&) override
    {
        std::lock_guard lock(mutex_);
        ++notedIds_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<trawler::FSItemAndAttrs>> folders_;
    std::map<std::string, ItemStat> items_;
    std::map<std::uint64_t, std::string> idPaths_;
    std::set<std::string> noBuffer_;
    std::set<std::string> badVolumes_;
    std::vector<std::string> listed_;
    std::shared_ptr<FakeClock> clock_;
    double secondsPerListing_ = 0;
    std::uint64_t nextId_ = 100;
    std::size_t notedIds_ = 0;
};

} // namespace testsupport
