/*
 * Answers questions about one entry of a walk, doing the costly work only when asked and keeping
 * the result. The path, the statx data, the MIME type and the values of an attribute are stored on
 * first use, failures included, so a predicate may ask in any order. values() draws on the other
 * three, while textContentMatches() shares the stored type with mimeInfo() and reads the start of
 * the file itself when the name tells no type.
 */
#include "Platform/metadata/WalkEntryAttributes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
    constexpr std::size_t headSize = 4096;

    double seconds(const statx_timestamp& time) { return double(time.tv_sec) + time.tv_nsec / 1e9; }

    // Closes the descriptor on every way out of a function; a negative one, left by a failed open,
    // is held but not closed.
    class FileDescriptor {
    public:
        explicit FileDescriptor(int fd)
            : fd_(fd)
        {
        }
        ~FileDescriptor()
        {
            if (fd_ >= 0)
                ::close(fd_);
        }
        int get() const { return fd_; }

    private:
        int fd_;
    };

    int openForReading(int directoryFd, const char* name)
    {
        // O_NOATIME keeps a search from touching access times; it is refused for others' files.
        int fd = ::openat(directoryFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOATIME);
        // Only EPERM points to O_NOATIME, so only that error gets a second try without the flag.
        // Other failures, such as a link refused by O_NOFOLLOW, come back as a negative
        // descriptor.
        if (fd < 0 && errno == EPERM)
            fd = ::openat(directoryFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        return fd;
    }

    ssize_t readSome(int fd, char* buffer, std::size_t size)
    {
        ssize_t got;
        // A signal that arrives before any data is no failure, so the read is repeated; a short
        // count is passed on.
        do {
            got = ::read(fd, buffer, size);
        } while (got < 0 && errno == EINTR);
        return got;
    }
}

const std::string& WalkEntryAttributes::path()
{
    if (!path_) {
        std::string joined = entry_.directoryPath;
        if (joined.empty() || joined.back() != '/')
            joined.push_back('/');
        joined.append(entry_.name);
        path_ = std::move(joined);
    }
    return *path_;
}

// A failed statx is stored as well and not tried again for this entry, so callers must look at
// valid before using the rest.
const WalkEntryAttributes::Stat& WalkEntryAttributes::stat()
{
    if (!stat_) {
        Stat result;
        struct statx info;
        const std::string name(entry_.name);
        if (::statx(entry_.directoryFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME, &info)
            == 0) {
            result.valid = true;
            result.size = entry_.isDirectory ? 0 : static_cast<std::int64_t>(info.stx_size);
            result.changed = seconds(info.stx_mtime);
            // Where the file system keeps no birth time, the earlier of the last change of the
            // contents and of the inode is the closest the kernel knows to it.
            result.created = (info.stx_mask & STATX_BTIME) && info.stx_btime.tv_sec != 0
                ? seconds(info.stx_btime)
                : std::min(seconds(info.stx_mtime), seconds(info.stx_ctime));
        }
        stat_ = result;
    }
    return *stat_;
}

// Leaves the descriptor just past the bytes read and head_ holding exactly those, so a scan going
// on with the same descriptor must be given head_ too. A failed read leaves head_ empty.
std::shared_ptr<const MimeInfo> WalkEntryAttributes::typeFromHead(int fd)
{
    head_.resize(headSize);
    const ssize_t got = readSome(fd, head_.data(), head_.size());
    head_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return kinds_.forData(head_);
}

// The optional tells whether the type was looked for, the pointer inside it whether one was found.
// A null pointer is stored like any other answer, and the file is opened only when its name gives
// no type.
std::shared_ptr<const MimeInfo> WalkEntryAttributes::mimeInfo()
{
    if (!mime_) {
        std::shared_ptr<const MimeInfo> info
            = entry_.isDirectory ? kinds_.directory() : kinds_.forFileName(entry_.name);
        if (!info) {
            const std::string name(entry_.name);
            FileDescriptor fd(openForReading(entry_.directoryFd, name.c_str()));
            if (fd.get() >= 0)
                info = typeFromHead(fd.get());
        }
        mime_ = std::move(info);
    }
    return *mime_;
}

// The returned pointer leads into the slot of this attribute and holds until that slot is filled
// anew.
const std::vector<MetadataValue>* WalkEntryAttributes::cached(AttributeId id, MetadataValue value)
{
    auto& slot = values_[static_cast<std::size_t>(id)];
    slot = std::vector<MetadataValue> { std::move(value) };
    return &*slot;
}

const std::vector<MetadataValue>* WalkEntryAttributes::values(AttributeId id, std::string_view)
{
    auto& slot = values_[static_cast<std::size_t>(id)];
    // A slot without a vector was never asked for, an empty vector means known to be absent, and
    // anything else is ready to return.
    if (slot)
        return slot->empty() ? nullptr : &*slot;
    switch (id) {
    case AttributeId::fsName:
    case AttributeId::displayName:
        return cached(id, std::string(entry_.name));
    case AttributeId::path:
        return cached(id, path());
    case AttributeId::fsSize:
        if (!stat().valid)
            break;
        return cached(id, stat().size);
    case AttributeId::fsCreationDate:
    case AttributeId::contentCreationDate:
        if (!stat().valid)
            break;
        return cached(id, MetadataDate { stat().created });
    case AttributeId::fsContentChangeDate:
    case AttributeId::contentModificationDate:
        if (!stat().valid)
            break;
        return cached(id, MetadataDate { stat().changed });
    case AttributeId::contentType:
        if (auto info = mimeInfo())
            return cached(id, info->name);
        break;
    case AttributeId::contentTypeTree:
        if (auto info = mimeInfo()) {
            slot = info->tree;
            return &*slot;
        }
        break;
    case AttributeId::kind:
        if (auto info = mimeInfo())
            return cached(id, info->comment);
        break;
    default:
        break; // no source on Linux: absent
    }
    // Stores the empty vector that marks the attribute as absent, so the next call returns at the
    // top without another lookup.
    slot.emplace();
    return nullptr;
}

bool WalkEntryAttributes::textContentMatches(const ContentMatcher& matcher)
{
    if (entry_.isDirectory)
        return false;
    // Known already when the predicate asked for the kind first; a file it could not type then
    // is not read now.
    const bool known = mime_.has_value();
    if (!known)
        mime_ = kinds_.forFileName(entry_.name);
    // A typed file goes on only if it is text. Without a type, known decides: true means an
    // earlier lookup found none, false that only the name was tried and the head is still to be
    // read. This is why known is taken before mime_ is set.
    if (*mime_ ? !(*mime_)->isText : known)
        return false;
    const std::string name(entry_.name);
    FileDescriptor fd(openForReading(entry_.directoryFd, name.c_str()));
    if (fd.get() < 0)
        return false;
    if (*mime_)
        return matcher.scanFile(fd.get(), {}, textContentLimit_);
    // A name that tells no type: the first bytes the scan needs anyway tell it, read once.
    mime_ = typeFromHead(fd.get());
    if (!*mime_ || !(*mime_)->isText)
        return false;
    return matcher.scanFile(fd.get(), head_, textContentLimit_);
}

std::optional<MetadataItem> WalkEntryAttributes::makeItem()
{
    const Stat& info = stat();
    // The entry may have gone since its folder was listed; there is then no item at all, rather
    // than one without size and dates.
    if (!info.valid)
        return std::nullopt;
    MetadataItem item;
    item.setValue(kMDItemPath, path());
    item.setValue(kMDItemFSName, std::string(entry_.name));
    item.setValue(kMDItemFSSize, info.size);
    item.setValue(kMDItemFSCreationDate, MetadataDate { info.created });
    item.setValue(kMDItemFSContentChangeDate, MetadataDate { info.changed });
    item.isDirectory = entry_.isDirectory;
    return item;
}

} // namespace platform
