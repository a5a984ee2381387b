#pragma once

#include <functional>
#include <string>

namespace platform {

// Every walker of this process (the file-system engine, the metadata walk, the disk catalog's
// listings, the journal's watches) reports each folder whose entries it starts to read here, so
// that a test can count how often one search reads a folder. Without a watcher a report costs one
// atomic load.
class FolderReads {
public:
    using Watcher = std::function<void(const std::string& folder)>;

    // Installs `watcher` (none: an empty function) for the whole process; the watcher is
    // called on the walkers' threads with the folder's full path.
    static void watch(Watcher watcher);

    // Called by a walker with the descriptor of a folder before it reads the first entries.
    static void reading(int folderFd);
};

} // namespace platform
