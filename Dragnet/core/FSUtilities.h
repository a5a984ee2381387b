#pragma once

#include "Platform/dispatch/Semaphore.h"

#include <QColor>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trawler {

// The path and volume tests made for every found item: disk keys, system folders, hidden and
// in-package paths, file-system types, volume paths, tag colours and extended attributes.
//
// A value: copies share `lock` but each has its own package-extension cache. `shared()` is the
// process-wide instance; the search manager and the disk catalog make their own.
struct FSUtilities {
    // Guards every read and write of `packageExtensionCache`, for that single access only.
    std::shared_ptr<platform::Semaphore> lock;
    // Path extension (exact, case-sensitive) -> whether folders with it are packages. Only
    // grows: the first folder seen with an extension decides for the life of the value.
    std::map<std::string, bool, std::less<>> packageExtensionCache;
    // The user's library folder with its trailing "/", when the platform has one; else empty
    // (and then it matches nothing).
    std::string homeLibraryFolder;

    FSUtilities();
    static FSUtilities& shared();

    // The text that names the volume holding `url` from mount to mount: volume name, scaled
    // total capacity, file-system type name and creation date (seconds since 2001), joined by
    // single blanks; "" when a part other than the creation date cannot be read.
    static std::string keyForDisk(const std::string& url);
    // The capacity as written in a disk key: divided by 1,024 while 1,025 or more, at most twice.
    static std::int64_t scaledCapacity(std::int64_t bytes);
    // A date as written in a disk key: the shortest decimal that reads back as the same double,
    // with at least one digit after the point.
    static std::string diskKeyDateText(double secondsSince2001);
    // The date written for a volume without creation date (the platform's distant past).
    static constexpr double distantPast = -63114076800.0;

    // Whether `path` lies in a system folder or in the user's library folder.
    bool isInsideOSDirectory(std::string_view path) const;
    // Whether a component of `path` is hidden or lies inside a package; only the components
    // from `startingAt` (a position in `path`) on are looked at.
    bool isInvisibleOrInsidePackage(std::string_view path, std::size_t startingAt = 0);
    // `isInsideOSDirectory`, and only when that answers false, `isInvisibleOrInsidePackage`.
    bool isSystemInvisibleOrInsidePackage(std::string_view path);
    // Whether the extension of `path` is one whose folders are packages.
    bool hasPackageExtension(std::string_view path);

    // Whether the volume holding `path` is APFS (or APFS or HFS); absent when its type cannot
    // be read.
    static std::optional<bool> isDiskAPFS(const std::string& path);
    static std::optional<bool> isDiskAppleFS(const std::string& path);
    // The path of the volume that holds `path` (volume layout).
    static std::string diskPathFromFullPath(std::string_view path);

    // The colours of the file's tags that name a standard label, in tag order.
    static std::vector<QColor> colorsForFile(const std::string& url);
    // The standard label names and their colours, index for index.
    static const std::vector<std::string>& fileLabels();
    static const std::vector<QColor>& fileLabelColors();
    // The names of the file's extended attributes in the platform's order; empty when it has
    // none or they cannot be listed. Names that are not UTF-8 are left out.
    static std::vector<std::string> listExtendedAttributes(const std::string& path);

private:
    std::optional<bool> packageExtensionCacheItem(std::string_view extension);
    void storePackageExtension(std::string_view extension, bool isPackage);
};

// The text after the last "." of the last component of `path` ("" when there is none, or when
// the only "." starts the name).
std::string_view pathExtension(std::string_view path);

} // namespace trawler
