/*
 * Answers file system queries from tables that the test fills, all guarded by one mutex. The
 * volume queries find the longest matching root through findRoot() and read one field of its
 * Volume; a path under no root gives nullopt, or false from volumeCreationDate(). itemExists() and
 * isPackage() look up the exact path instead. The mount listing is kept apart from the volumes, so
 * a volume can answer queries without being listed.
 */
#pragma once

#include "Platform/fs/FileSystemInfo.h"
#include "Platform/fs/MountTable.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// Volumes and items described by the test. A path lies on the volume whose root is its longest
// prefix on a component boundary; items exist only where the test says so.
class FakeFileSystemInfo final : public platform::FileSystemInfo {
public:
    struct Volume {
        std::string name;
        std::string fsType;
        // In these optional fields nullopt makes the query answer nullopt, just as for a path that
        // lies on no volume.
        std::optional<bool> browsable = true;
        std::optional<bool> local = true;
        std::optional<std::int64_t> capacity = 500'107'862'016;
        std::optional<double> creationDate = 600'000'000.0; // seconds since 2001
        // Makes the query itself return false; a creationDate of nullopt instead lets it return
        // true with no date.
        bool creationDateFails = false;
    };

    // Adds a volume (and lists it as mounted, in call order, unless `listed` is false).
    void addVolume(const std::string& root, Volume volume, bool listed = true)
    {
        std::lock_guard lock(mutex_);
        volumes_[root] = std::move(volume);
        if (listed)
            listed_.push_back(root);
    }
    void setListing(std::optional<std::vector<std::string>> listing)
    {
        std::lock_guard lock(mutex_);
        listingOverride_ = std::move(listing);
        // A separate flag is needed because nullopt is itself a listing the test can set, so
        // listingOverride_ alone could not tell it from no override.
        hasListingOverride_ = true;
    }
    void addItem(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        items_.insert(path);
    }
    void addPackage(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        packages_.insert(path);
    }

    std::optional<std::vector<std::string>> mountedVolumePaths() const override
    {
        std::lock_guard lock(mutex_);
        if (hasListingOverride_)
            return listingOverride_;
        return listed_;
    }
    std::optional<bool> volumeIsBrowsable(const std::string& path) const override
    {
        const Volume* volume = find(path);
        return volume ? volume->browsable : std::nullopt;
    }
    std::optional<bool> volumeIsLocal(const std::string& path) const override
    {
        const Volume* volume = find(path);
        return volume ? volume->local : std::nullopt;
    }
    std::optional<std::string> fileSystemTypeName(const std::string& path) const override
    {
        const Volume* volume = find(path);
        // An empty fsType counts as unknown, so a Volume left at its defaults reports no type.
        if (!volume || volume->fsType.empty())
            return std::nullopt;
        return volume->fsType;
    }
    std::optional<std::string> volumeName(const std::string& path) const override
    {
        const Volume* volume = find(path);
        if (!volume || volume->name.empty())
            return std::nullopt;
        return volume->name;
    }
    std::optional<std::string> volumeRootPath(const std::string& path) const override
    {
        std::lock_guard lock(mutex_);
        const std::string* root = findRoot(path);
        if (!root)
            return std::nullopt;
        return *root;
    }
    std::optional<std::int64_t> volumeTotalCapacity(const std::string& path) const override
    {
        const Volume* volume = find(path);
        return volume ? volume->capacity : std::nullopt;
    }
    bool volumeCreationDate(const std::string& path, std::optional<double>& date) const override
    {
        const Volume* volume = find(path);
        // Cleared before the lookup, so a failing call leaves no earlier date in the caller's
        // variable.
        date.reset();
        if (!volume || volume->creationDateFails)
            return false;
        date = volume->creationDate;
        return true;
    }
    bool itemExists(const std::string& path) const override
    {
        std::lock_guard lock(mutex_);
        // A volume's root exists without addItem(), but a path below it does not until the test
        // adds it.
        return items_.count(path) || volumes_.count(path);
    }
    std::optional<bool> isPackage(const std::string& path) const override
    {
        // Counted before the answer is looked up, so queries for paths that are not packages count
        // too.
        ++packageQueries;
        std::lock_guard lock(mutex_);
        return packages_.count(path) > 0;
    }
    void watchMounts() override { ++watchCalls; }

    mutable std::atomic<int> packageQueries { 0 };
    std::atomic<int> watchCalls { 0 };

private:
    // The caller must already hold mutex_, which is not recursive: locking again here would
    // deadlock volumeRootPath() and find(). The result points at a key in volumes_, or is null
    // when no root contains the path.
    const std::string* findRoot(const std::string& path) const
    {
        const std::string* best = nullptr;
        for (const auto& [root, volume] : volumes_) {
            // With roots "/" and "/mnt/a", the path "/mnt/a/x" is inside both; the second wins
            // because its 6 characters beat 1.
            if (platform::pathIsInside(path, root) && (!best || root.size() > best->size()))
                best = &root;
        }
        return best;
    }
    const Volume* find(const std::string& path) const
    {
        std::lock_guard lock(mutex_);
        const std::string* root = findRoot(path);
        return root ? &volumes_.at(*root) : nullptr;
    }

    mutable std::mutex mutex_;
    std::map<std::string, Volume> volumes_;
    std::vector<std::string> listed_;
    std::optional<std::vector<std::string>> listingOverride_;
    bool hasListingOverride_ = false;
    std::set<std::string> items_;
    std::set<std::string> packages_;
};

} // namespace testsupport
