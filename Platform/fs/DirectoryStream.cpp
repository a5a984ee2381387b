/*
 * Opens folders, reads their packed entries in bulk and stats single entries. A caller fills its
 * buffer with the stream's read, then walks the bytes with a cursor that points into that buffer,
 * so the buffer must stay unchanged while a name is in use. The type byte gives an entry's kind
 * without a further call; statx is for entries whose type is unknown or whose attributes are
 * needed.
 */
#include "Platform/fs/DirectoryStream.h"

#include "Platform/fs/FolderReads.h"
#include "Platform/fs/LongPath.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

DirectoryStream::DirectoryStream(const char* path)
{
    // In pieces when the path is too long for one call: a search may start that deep.
    fd_ = openFolderAtPath(path);
    // errno is kept at once, because any later call may overwrite it.
    openError_ = fd_ >= 0 ? 0 : errno;
}

DirectoryStream::DirectoryStream(int parentFd, const char* name)
{
    // O_NOFOLLOW makes the open fail if the name has become a link since it was listed.
    fd_ = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    openError_ = fd_ >= 0 ? 0 : errno;
}

DirectoryStream::~DirectoryStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

ssize_t DirectoryStream::read(void* buffer, std::size_t size)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    // A folder opened only to be looked at (its device, its existence) is not read.
    if (!readBefore_) {
        readBefore_ = true;
        FolderReads::reading(fd_);
    }
    // A signal can interrupt the call before it returns entries; asking again keeps that from
    // looking like a failed folder.
    for (;;) {
        const ssize_t n = ::getdents64(fd_, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

DirentCursor::DirentCursor(const void* buffer, std::size_t bytes)
    : position_(static_cast<const unsigned char*>(buffer))
    , end_(static_cast<const unsigned char*>(buffer) + bytes)
{
}

bool DirentCursor::next()
{
    // An entry needs at least one byte after its 19-byte header, so a shorter remainder ends the
    // walk.
    while (position_ + DirectoryStream::nameOffset < end_) {
        const unsigned char* record = position_;
        std::uint16_t length = 0;
        std::memcpy(&length, record + DirectoryStream::recordLengthOffset, sizeof length);
        // A zero length would leave the position where it is and loop forever.
        if (length == 0)
            return false;
        position_ += length;
        name_ = reinterpret_cast<const char*>(record + DirectoryStream::nameOffset);
        // Only the exact names are skipped: ".git" and "..a" are still reported.
        if (name_[0] == '.' && (name_[1] == '\0' || (name_[1] == '.' && name_[2] == '\0')))
            continue;
        std::memcpy(&inode_, record + DirectoryStream::inodeOffset, sizeof inode_);
        type_ = record[DirectoryStream::typeOffset];
        return true;
    }
    return false;
}

// An unknown type also returns `other`, so check `unknown` before trusting the result. A link is
// `other` with `unknown` false.
EntryKind kindOfDirentType(unsigned char type, bool& unknown)
{
    unknown = type == DT_UNKNOWN;
    switch (type) {
    case DT_REG:
        return EntryKind::file;
    case DT_DIR:
        return EntryKind::directory;
    default:
        return EntryKind::other;
    }
}

bool statEntry(int dirFd, const char* name, EntryStat& result)
{
    struct statx info { };
    constexpr unsigned mask
        = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_ATIME | STATX_MTIME | STATX_BTIME;
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &info) != 0)
        return false;
    if (S_ISREG(info.stx_mode))
        result.kind = EntryKind::file;
    else if (S_ISDIR(info.stx_mode))
        result.kind = EntryKind::directory;
    else
        result.kind = EntryKind::other;
    result.size = info.stx_size;
    result.inode = info.stx_ino;
    result.fileSystem.val[0] = static_cast<std::int32_t>(info.stx_dev_major);
    result.fileSystem.val[1] = static_cast<std::int32_t>(info.stx_dev_minor);
    result.accessTime = { info.stx_atime.tv_sec, static_cast<long>(info.stx_atime.tv_nsec) };
    result.modifyTime = { info.stx_mtime.tv_sec, static_cast<long>(info.stx_mtime.tv_nsec) };
    // The kernel clears this bit in the returned mask when it has no creation time to give.
    if (info.stx_mask & STATX_BTIME)
        result.createTime = { info.stx_btime.tv_sec, static_cast<long>(info.stx_btime.tv_nsec) };
    else
        result.createTime = {};
    return true;
}

} // namespace platform
