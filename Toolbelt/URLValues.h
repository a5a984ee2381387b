#pragma once

#include <any>
#include <initializer_list>
#include <optional>
#include <string>

namespace toolbelt {

// The resource values one can ask of a file URL, in this order (the ordinal is the hash).
enum class URLValues {
    customIconKey,
    effectiveIconKey,
    isDirectoryKey,
    isHiddenKey,
    isPackageKey,
    isVolumeKey,
    isWritableKey,
    localizedNameKey,
    parentDirectoryURLKey,
    volumeIsLocalKey,
    volumeIsReadOnlyKey,
    volumeLocalizedFormatDescriptionKey,
    volumeURLKey,
};

// The values fetched for one item; a member is set only when it was asked for and could be
// read. Icons are theme icon names (made into images by the GUI); URLs are paths.
struct URLResourceValues {
    std::optional<std::string> customIcon;
    std::optional<std::string> effectiveIcon;
    std::optional<bool> isDirectory;
    std::optional<bool> isHidden;
    std::optional<bool> isPackage;
    std::optional<bool> isVolume;
    std::optional<bool> isWritable;
    std::optional<std::string> localizedName;
    std::optional<std::string> parentDirectoryURL;
    std::optional<bool> volumeIsLocal;
    std::optional<bool> volumeIsReadOnly;
    std::optional<std::string> volumeLocalizedFormatDescription;
    std::optional<std::string> volumeURL;
};

// Reads the values of the item at `path` (the item itself, a link is not followed); absent when
// the item cannot be read.
std::optional<URLResourceValues> resourceValues(
    const std::string& path, std::initializer_list<URLValues> keys);

// The value the key stands for (a bool or a std::string); empty when it was not fetched.
std::any get(URLValues key, const URLResourceValues& values);

} // namespace toolbelt
