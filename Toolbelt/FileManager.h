#pragma once

#include "Platform/foundation/Error.h"

#include <optional>
#include <string>

namespace toolbelt {

// The application's own folders and a removal that never fails loudly. Folder members answer
// absent on failure and, when `error` is given, store what went wrong there.
struct FileManager {
    // $XDG_CACHE_HOME/<bundle identifier>, created (with the caches folder) when missing. Fails
    // when the main bundle has no usable identifier.
    static std::optional<std::string> appCachesDirectory(platform::Error* error = nullptr);
    // The user's scripts folder of this application, $XDG_DATA_HOME/<bundle identifier>/Scripts,
    // created when missing.
    static std::optional<std::string> applicationScriptsDirectory(platform::Error* error = nullptr);
    // Removes the item (a folder with its contents); true when something was removed.
    static bool removeItem_NoThrow(const std::string& path);
};

} // namespace toolbelt
