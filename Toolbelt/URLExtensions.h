#pragma once

#include "Platform/fs/VolumeLayout.h"
#include "Toolbelt/URLValues.h"

#include <any>
#include <optional>
#include <string>
#include <string_view>

// Everyday questions about file URLs, which this program keeps as absolute UTF-8 paths.
namespace toolbelt {

// One resource value of the item as a T; absent when it cannot be read or is another type.
template <class T> std::optional<T> value(const std::string& path, URLValues key)
{
    const auto values = resourceValues(path, { key });
    if (!values)
        return std::nullopt;
    const std::any found = get(key, *values);
    if (const T* typed = std::any_cast<T>(&found))
        return *typed;
    return std::nullopt;
}

// A leading "~" or "~user" replaced by that user's home folder.
std::string expandingTildeInPath(std::string_view path);
// The last component of the path ("/" for the root, trailing slashes ignored).
std::string lastPathComponent(std::string_view path);
// The same as views into `path` (keep it alive): the last component, and the path without it
// ("/" for an item in the root folder, "" for a bare name), trailing slashes ignored.
std::string_view lastPathComponentView(std::string_view path);
std::string_view deletingLastPathComponent(std::string_view path);
std::string_view lastPathComponentView(std::string&&) = delete;
std::string_view deletingLastPathComponent(std::string&&) = delete;
inline std::string_view lastPathComponentView(const char* path)
{
    return lastPathComponentView(std::string_view(path));
}
inline std::string_view deletingLastPathComponent(const char* path)
{
    return deletingLastPathComponent(std::string_view(path));
}

// The absolute path (a leading tilde expanded) when something is there, else absent.
std::optional<std::string> URLForFileWhichExists(std::string_view path);
// Whether an item (a link counts as itself) is at the path.
bool isReachable(const std::string& path);
// The root of the volume that holds the item.
std::optional<std::string> volume(const std::string& path);
// The item's name as shown to a person, or the path's last component when it cannot be read.
std::string displayName(const std::string& path);
// The path as shown to a person: the first of the layout's volume prefixes ("/Volumes/") that
// it begins with dropped; any other path unchanged.
std::string displayPath(std::string_view path, const platform::VolumeLayout& layout);
std::string displayPath(std::string_view path);
// The raw kind of the disk that holds the volume at the path ("ext4"); absent for a path that
// does not lie on a disk (pseudo and network file systems, missing items).
std::optional<std::string> diskFormatRaw(const std::string& path);

} // namespace toolbelt
