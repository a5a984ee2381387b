#pragma once

#include "Dragnet/core/FSItemAndAttrs.h"
#include "Platform/fs/DirectoryStream.h"
#include "Platform/fs/FileIdRegistry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trawler {

// The path of a file id, for callers that keep ids (see Platform/fs/FileIdRegistry.h).
using platform::fsgetpath_compat;

// Lists one folder level in bulk: many packed entries per system call into one reusable 64 KiB
// buffer, parsed in place, with one stat only for each entry that is kept. One iterator may list
// any number of folders, one after another, on one thread at a time.
class DirectoryIterator {
public:
    // Errors beside the entries: 0, or the error number of the bulk read that failed.
    using Listing = std::pair<std::int32_t, std::vector<FSItemAndAttrs>>;

    static constexpr std::int64_t attrBufferSize = 65536;

    // A new iterator with its buffer; none when the buffer cannot be allocated (callers then
    // skip the listing).
    static std::unique_ptr<DirectoryIterator> make();
    DirectoryIterator(const DirectoryIterator&) = delete;
    DirectoryIterator& operator=(const DirectoryIterator&) = delete;

    // The regular files and folders directly inside `path`, in the order the file system gives
    // them; links, FIFOs, sockets and devices are left out. An empty path, or a folder that
    // cannot be opened, gives (0, []). A bulk read that fails gives its error number with the
    // entries read before it. Folders found are remembered for `fsgetpath_compat`.
    Listing contentsOfDirectoryAtPath(const std::string& path);
    // The same for a folder already open as `folder` (read to its end, left open), whose path is
    // `path`: a walk opens each folder relative to its parent, so no path length limit applies.
    Listing contentsOfDirectory(platform::DirectoryStream& folder, const std::string& path);

private:
    explicit DirectoryIterator(std::unique_ptr<std::uint8_t[]> buffer);

    // Every listing reads into it; it lives as long as the iterator.
    const std::unique_ptr<std::uint8_t[]> attrBuffer;
};

} // namespace trawler
