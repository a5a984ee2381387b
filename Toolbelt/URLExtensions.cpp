/*
 * Answers questions about paths, some from the text alone and some from the system. The component
 * functions only trim and cut views, while tilde expansion consults the user's home folder and the
 * existence test calls lstat. Volume root and display name go through the value template, which
 * reads one resource value and casts it to the requested type. Failures come back as an absent
 * value or the unchanged text.
 */
#include "Toolbelt/URLExtensions.h"

#include "Platform/foundation/Paths.h"
#include "Platform/fs/FileSystemInfo.h"
#include "Platform/fs/MountTable.h"
#include "Toolbelt/StringExtensions.h"

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolbelt {

namespace {

    // An empty name stands for the bare "~". Other names are looked up in the password database,
    // whose strings lie in the local buffer, so the folder is copied out before returning.
    std::optional<std::string> homeOf(const std::string& user)
    {
        if (user.empty())
            return platform::paths::homeDirectory().toStdString();
        passwd entry {};
        passwd* found = nullptr;
        char buffer[4096];
        // An unknown user is not an error for getpwnam_r: it returns 0 and leaves the result
        // pointer null, so both are tested.
        if (getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found
            || !found->pw_dir)
            return std::nullopt;
        return std::string(found->pw_dir);
    }

} // namespace

std::string expandingTildeInPath(std::string_view path)
{
    if (!path.starts_with('~'))
        return std::string(path);
    const auto slash = path.find('/');
    // For "~ann/docs" the slash is at 4, so 3 characters from offset 1 give "ann"; for "~/docs"
    // the length is 0.
    const std::string user(
        path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    auto home = homeOf(user);
    if (!home)
        return std::string(path); // an unknown user: left as it stands
    while (home->size() > 1 && home->back() == '/')
        home->pop_back();
    return slash == std::string_view::npos ? *home : *home + std::string(path.substr(slash));
}

std::string lastPathComponent(std::string_view path)
{
    return std::string(lastPathComponentView(path));
}

std::string_view lastPathComponentView(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    // For "/" the cut after the slash would be empty, so the root is returned whole.
    if (slash == std::string_view::npos || path.size() == 1)
        return path;
    return path.substr(slash + 1);
}

std::string_view deletingLastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::optional<std::string> URLForFileWhichExists(std::string_view path)
{
    std::string expanded = expandingTildeInPath(path);
    if (expanded.empty())
        return std::nullopt;
    // A tilde with an unknown user is still relative here and is looked up under the current
    // directory.
    if (!expanded.starts_with('/')) {
        std::error_code code;
        const auto current = std::filesystem::current_path(code);
        if (code)
            return std::nullopt;
        expanded = (current / expanded).string();
    }
    if (!isReachable(expanded))
        return std::nullopt;
    return expanded;
}

bool isReachable(const std::string& path)
{
    struct stat info { };
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> volume(const std::string& path)
{
    return value<std::string>(path, URLValues::volumeURLKey);
}

std::string displayName(const std::string& path)
{
    if (auto name = value<std::string>(path, URLValues::localizedNameKey))
        return std::move(*name);
    return lastPathComponent(path);
}

std::string displayPath(std::string_view path, const platform::VolumeLayout& layout)
{
    // The first match wins, so the order of the layout's prefixes matters.
    for (const auto& prefix : layout.displayPrefixes()) {
        if (!prefix.empty() && hasPrefix(path, prefix))
            return std::string(dropPrefix(path, prefix));
    }
    return std::string(path);
}

std::string displayPath(std::string_view path)
{
    return displayPath(path, *platform::volumeLayout());
}

std::optional<std::string> diskFormatRaw(const std::string& path)
{
    if (!isReachable(path))
        return std::nullopt;
    const auto fs = platform::fileSystemInfo();
    auto type = fs->fileSystemTypeName(path);
    // An unknown or empty type is treated like a pseudo or network file system: no disk format.
    if (!type || type->empty() || platform::isPseudoFileSystem(*type)
        || platform::isNetworkFileSystem(*type))
        return std::nullopt;
    return type;
}

} // namespace toolbelt
