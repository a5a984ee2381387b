#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <sys/types.h>

namespace platform {

// The id of a volume: the device's major and minor number, in the shape of the two 32-bit halves
// that volume ids have elsewhere.
struct FsId {
    std::int32_t val[2] = { 0, 0 };
    bool operator==(const FsId&) const = default;
};

// An open folder read in bulk: each `read` fills a caller's buffer with as many packed entries
// as fit (getdents64). The descriptor is opened with O_DIRECTORY, so a FIFO or a device at the
// path fails at once instead of blocking, and with O_CLOEXEC, so it never leaks into a launched
// program.
class DirectoryStream {
public:
    // Opens the folder at `path`, also past the kernel's path limit (see openFolderAtPath).
    explicit DirectoryStream(const char* path);
    // Opens `name` relative to the open folder `parentFd`, without following a final link.
    DirectoryStream(int parentFd, const char* name);
    ~DirectoryStream();
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The errno of a failed open; 0 when open.
    int openError() const { return openError_; }
    // Bytes of packed entries written to `buffer` (> 0), 0 at the end, -1 with errno set.
    ssize_t read(void* buffer, std::size_t size);

    // Layout of one packed entry: 8-byte inode, 8-byte offset, 2-byte record length, 1-byte
    // type (the DT_ values of <dirent.h>), then the NUL-terminated name.
    static constexpr std::size_t inodeOffset = 0;
    static constexpr std::size_t recordLengthOffset = 16;
    static constexpr std::size_t typeOffset = 18;
    static constexpr std::size_t nameOffset = 19;

private:
    int fd_ = -1;
    int openError_ = 0;
    bool readBefore_ = false;
};

// Walks the packed entries of one `DirectoryStream::read` without copying them.
class DirentCursor {
public:
    DirentCursor(const void* buffer, std::size_t bytes);
    // Moves to the next entry; false after the last. "." and ".." are skipped.
    bool next();
    const char* name() const { return name_; }
    unsigned char type() const { return type_; }
    std::uint64_t inode() const { return inode_; }

private:
    const unsigned char* position_;
    const unsigned char* end_;
    const char* name_ = nullptr;
    unsigned char type_ = 0;
    std::uint64_t inode_ = 0;
};

enum class EntryKind { file, directory, other };

// What `statEntry` reads of one entry. Times are seconds and nanoseconds since 1970.
struct EntryStat {
    EntryKind kind = EntryKind::other;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    FsId fileSystem;
    timespec accessTime {};
    timespec modifyTime {};
    timespec createTime {}; // zero when the file system keeps no creation time
};

// One statx of `name` inside the open folder `dirFd` (links not followed, no automount).
// False with errno set when the entry cannot be read (it may have vanished since it was listed).
bool statEntry(int dirFd, const char* name, EntryStat& result);

// The kind that a packed entry's type byte tells; absent (`unknown` true) when the file system
// does not fill it in and a stat must decide.
EntryKind kindOfDirentType(unsigned char type, bool& unknown);

} // namespace platform
