/*
 * Builds the application's folders under the user's cache and data homes, and removes items while
 * reporting failure only as false. Each folder call uses the bundle identifier as one path
 * component, creates the path and returns it once a directory stands there. The first step that
 * fails fills the caller's error and ends the call.
 */
#include "Toolbelt/FileManager.h"

#include "Platform/foundation/Paths.h"
#include "Toolbelt/ErrorExtensions.h"
#include "Toolbelt/MainBundle.h"

#include <filesystem>
#include <system_error>

namespace toolbelt {

namespace {

    // The constant false lets a caller store the error and fail in a single return.
    bool fail(platform::Error* error, platform::Error what)
    {
        if (error)
            *error = std::move(what);
        return false;
    }

    bool makeFolder(const std::string& path, platform::Error* error)
    {
        std::error_code code;
        std::filesystem::create_directories(path, code);
        if (code)
            return fail(error, POSIXerror(code.value()));
        // The path counts as made only if a directory is there; a plain file in its place is
        // reported as ENOTDIR.
        if (!std::filesystem::is_directory(path, code))
            return fail(error, POSIXerror(ENOTDIR));
        return true;
    }

    // The bundle identifier as one path component; an identifier that would name another folder
    // ("..", a slash) is refused like a missing one.
    std::optional<std::string> identifierComponent(platform::Error* error)
    {
        const auto identifier = MainBundle::info().identifier;
        // A zero byte would end the path early in the system call and so name a different folder.
        if (!identifier || identifier->empty() || *identifier == "." || *identifier == ".."
            || identifier->find('/') != std::string::npos
            || identifier->find('\0') != std::string::npos) {
            fail(error,
                platform::Error { "Toolbelt.MainBundle", 1, "The main bundle has no identifier." });
            return std::nullopt;
        }
        return identifier;
    }

} // namespace

std::optional<std::string> FileManager::appCachesDirectory(platform::Error* error)
{
    const std::string caches = platform::paths::cacheHome().toStdString();
    // The caches folder is made before the identifier is checked, so it exists even when the
    // identifier is refused.
    if (!makeFolder(caches, error))
        return std::nullopt;
    const auto identifier = identifierComponent(error);
    if (!identifier)
        return std::nullopt;
    std::string folder = caches + "/" + *identifier;
    if (!makeFolder(folder, error))
        return std::nullopt;
    return folder;
}

std::optional<std::string> FileManager::applicationScriptsDirectory(platform::Error* error)
{
    const auto identifier = identifierComponent(error);
    if (!identifier)
        return std::nullopt;
    std::string folder = platform::paths::dataHome().toStdString() + "/" + *identifier + "/Scripts";
    if (!makeFolder(folder, error))
        return std::nullopt;
    return folder;
}

bool FileManager::removeItem_NoThrow(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code code;
    const auto removed = std::filesystem::remove_all(path, code);
    // remove_all gives 0 without an error for a missing path and the largest uintmax_t on failure;
    // neither counts as a removal.
    return !code && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

} // namespace toolbelt
