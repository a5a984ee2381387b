/*
 * Opens a folder with a single call when the path and its closing null fit in PATH_MAX, and
 * otherwise descends piece by piece, holding one intermediate descriptor at a time.
 */
#include "Platform/fs/LongPath.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

int openFolderAtPath(const std::string& path, bool followLastLink)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const int lastFlags = followLastLink ? flags : flags | O_NOFOLLOW;
    if (path.size() < PATH_MAX)
        return ::open(path.c_str(), lastFlags);
    int fd = AT_FDCWD;
    std::size_t start = 0;
    while (start < path.size()) {
        // A piece after the first is relative: it never begins with "/".
        if (fd != AT_FDCWD && path[start] == '/') {
            // Extra slashes at a cut, as in "a//b", are skipped because openat ignores its
            // descriptor when given an absolute path.
            ++start;
            continue;
        }
        std::size_t end = path.size();
        if (end - start >= PATH_MAX) {
            // Cut after the last "/" that keeps the piece short enough.
            end = path.rfind('/', start + PATH_MAX - 2);
            // With a PATH_MAX of 4096 the slash lies at most at start + 4094, giving 4095
            // characters plus the null. A slash before `start` means that one name alone exceeds
            // the limit.
            if (end == std::string::npos || end < start) {
                if (fd != AT_FDCWD)
                    ::close(fd);
                errno = ENAMETOOLONG;
                return -1;
            }
            ++end;
        }
        const std::string piece = path.substr(start, end - start);
        const int next = ::openat(fd, piece.c_str(), end == path.size() ? lastFlags : flags);
        // Saved at once, since the close below may overwrite errno.
        const int openError = errno;
        if (fd != AT_FDCWD)
            ::close(fd);
        if (next < 0) {
            errno = openError;
            return -1;
        }
        fd = next;
        start = end;
    }
    return fd;
}

} // namespace platform
