#include "Dragnet/store/SearchResult.h"

#include "Platform/fs/DirectoryStream.h"
#include "Platform/fs/LongPath.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace trawler {

namespace {

    // Whole seconds, the fraction dropped toward zero: 1.9 s before 1970 is -1, not -2.
    std::int64_t wholeSeconds(const statx_timestamp& time)
    {
        return time.tv_sec < 0 && time.tv_nsec > 0 ? time.tv_sec + 1 : time.tv_sec;
    }

} // namespace

SearchResult SearchResult::fromDirectory(std::string path)
{
    SearchResult result;
    result.diskKey = std::string();
    result.path = std::move(path);
    result.isDirectory = true;
    result.maybeStale = true;

    // Read by the path's bytes: a folder named in another encoding has no text name to look up.
    // The kernel refuses a path of PATH_MAX bytes or more after copying it in; expansion down a
    // deep walk would ask for thousands of them.
    struct statx info { };
    if (result.path.size() < PATH_MAX
        && ::statx(AT_FDCWD, result.path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) == 0) {
        if (info.stx_mask & STATX_BTIME)
            result.creationDate = wholeSeconds(info.stx_btime);
        result.modDate = wholeSeconds(info.stx_mtime);
    }
    return result;
}

bool SearchResult::readSizeAndDates()
{
    platform::EntryStat stat;
    bool read = false;
    if (path.size() < PATH_MAX) {
        read = platform::statEntry(AT_FDCWD, path.c_str(), stat);
    } else {
        // A path too long for one call is read relative to its folder, opened piece by piece.
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
            return false;
        const int folder = platform::openFolderAtPath(path.substr(0, slash));
        if (folder < 0)
            return false;
        read = platform::statEntry(folder, path.c_str() + slash + 1, stat);
        ::close(folder);
    }
    if (!read || stat.kind == platform::EntryKind::other
        || (isDirectory && *isDirectory != (stat.kind == platform::EntryKind::directory)))
        return false;
    size = stat.kind == platform::EntryKind::directory ? 0 : stat.size;
    creationDate = stat.createTime.tv_sec;
    modDate = stat.modifyTime.tv_sec;
    lastAccessDate = stat.accessTime.tv_sec;
    hasAttributes = true;
    return true;
}

} // namespace trawler
