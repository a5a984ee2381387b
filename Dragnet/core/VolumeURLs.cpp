/*
 * Tells native volumes by their file system type, and lists the boot volume under the layout's
 * path for it instead of "/".
 */
#include "Dragnet/core/VolumeURLs.h"

#include "Platform/fs/FileSystemInfo.h"
#include "Platform/fs/MountTable.h"
#include "Platform/fs/VolumeLayout.h"

namespace trawler {

bool isMacFormatted(const std::string& url)
{
    const auto type = platform::fileSystemInfo()->fileSystemTypeName(url);
    if (!type || type->empty())
        return false;
    // Tested after the type, so even "/" gives false when its type cannot be read.
    if (url == "/")
        return true;
    return platform::isNativeFileSystem(*type);
}

std::optional<std::string> bootVolumeURL() { return platform::volumeLayout()->bootVolumePath(); }

std::vector<std::string> fixBootVolumeURLs(const std::vector<std::string>& urls)
{
    std::vector<std::string> result;
    result.reserve(urls.size() + 1);
    for (const std::string& url : urls) {
        if (url != "/")
            result.push_back(url);
    }
    // Appended last, even when the path is "/" itself.
    if (auto boot = bootVolumeURL())
        result.push_back(std::move(*boot));
    return result;
}

} // namespace trawler
