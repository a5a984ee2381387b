#pragma once

#include <optional>
#include <string>
#include <vector>

// File URLs of volumes are carried as their absolute paths (UTF-8, no trailing "/" except for
// "/" itself).
namespace trawler {

// Whether the volume that holds `url` has a native file system of the platform (the kind of
// volume that the "Linux disks" location searches); false when the type cannot be read. "/"
// always counts: whatever it is built on, the startup volume is the system's own disk.
bool isMacFormatted(const std::string& url);

// The path under which the boot volume is listed and searched (the volume layout's boot volume);
// absent when it cannot be told. Asked anew at every call.
std::optional<std::string> bootVolumeURL();

// The volume list without its "/" entries and with the boot volume's path appended (when it can
// be told).
std::vector<std::string> fixBootVolumeURLs(const std::vector<std::string>& urls);

} // namespace trawler
