#include "Dragnet/core/DirectoryIterator.h"

#include "Dragnet/core/Utf8.h"
#include "Toolbelt/MemPtr.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace trawler {

namespace {
    // One packed entry as getdents64 lays it out; read field by field with the cursor.
    struct PackedEntry {
        std::uint64_t inode;
        std::uint16_t recordLength;
        std::uint8_t type;
        const char* name;
        std::size_t nameLength;
    };

    PackedEntry readEntry(const std::uint8_t* record)
    {
        PackedEntry entry {};
        toolbelt::MemPtr cursor(record);
        entry.inode = cursor.valueAs<std::uint64_t>();
        cursor = cursor.advance();
        (void)cursor.valueAs<std::int64_t>(); // the position of the next entry: not needed
        cursor = cursor.advance();
        entry.recordLength = cursor.valueAs<std::uint16_t>();
        cursor = cursor.advance();
        entry.type = cursor.valueAs<std::uint8_t>();
        cursor = cursor.advance();
        entry.name = reinterpret_cast<const char*>(cursor.address);
        const std::size_t room = entry.recordLength > platform::DirectoryStream::nameOffset
            ? entry.recordLength - platform::DirectoryStream::nameOffset
            : 0;
        const void* nul = std::memchr(entry.name, 0, room);
        // A name without its NUL inside the record is malformed: length 0 drops the entry.
        entry.nameLength
            = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - entry.name) : 0;
        return entry;
    }

    bool isDotOrDotDot(const PackedEntry& entry)
    {
        return (entry.nameLength == 1 && entry.name[0] == '.')
            || (entry.nameLength == 2 && entry.name[0] == '.' && entry.name[1] == '.');
    }
} // namespace

std::unique_ptr<DirectoryIterator> DirectoryIterator::make()
{
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[attrBufferSize]);
    if (!buffer)
        return nullptr;
    return std::unique_ptr<DirectoryIterator>(new DirectoryIterator(std::move(buffer)));
}

DirectoryIterator::DirectoryIterator(std::unique_ptr<std::uint8_t[]> buffer)
    : attrBuffer(std::move(buffer))
{
}

DirectoryIterator::Listing DirectoryIterator::contentsOfDirectoryAtPath(const std::string& path)
{
    if (path.empty() || !attrBuffer)
        return {};
    platform::DirectoryStream folder(path.c_str());
    if (!folder.isOpen())
        return {}; // looks like an empty folder; no error is reported
    return contentsOfDirectory(folder, path);
}

DirectoryIterator::Listing DirectoryIterator::contentsOfDirectory(
    platform::DirectoryStream& folder, const std::string& path)
{
    Listing listing;
    auto& [error, items] = listing;
    error = 0;
    if (!attrBuffer || !folder.isOpen())
        return listing;
    items.reserve(128);
    auto& registry = platform::FileIdRegistry::shared();
    const std::uint8_t* buffer = attrBuffer.get();
    for (;;) {
        const ssize_t filled
            = folder.read(attrBuffer.get(), static_cast<std::size_t>(attrBufferSize));
        if (filled < 0) {
            error = errno;
            return listing;
        }
        if (filled == 0)
            return listing;
        for (ssize_t offset = 0; offset < filled;) {
            const PackedEntry entry = readEntry(buffer + offset);
            if (entry.recordLength == 0)
                break;
            offset += entry.recordLength;
            if (entry.nameLength == 0 || isDotOrDotDot(entry))
                continue;
            bool typeUnknown = false;
            const auto kind = platform::kindOfDirentType(entry.type, typeUnknown);
            // Links, FIFOs, sockets and devices are dropped without a stat.
            if (kind == platform::EntryKind::other && !typeUnknown)
                continue;
            platform::EntryStat stat;
            if (!platform::statEntry(folder.fd(), entry.name, stat))
                continue; // vanished since it was listed
            if (stat.kind == platform::EntryKind::other)
                continue; // replaced by a link or special file meanwhile, or of unknown type
            FSItemAndAttrs& item = items.emplace_back();
            // The name's bytes as the file system has them: a name in another encoding must
            // still lead back to its file. Only text shown or compared with words is decoded.
            item.name.assign(entry.name, entry.nameLength);
            item.fullPath.reserve(path.size() + 1 + item.name.size());
            item.fullPath.append(path).push_back('/');
            item.fullPath.append(item.name);
            item.isDirectory = stat.kind == platform::EntryKind::directory;
            item.fileSize = item.isDirectory ? 0 : stat.size;
            item.modifyTime = stat.modifyTime;
            item.createTime = stat.createTime;
            item.accessTime = stat.accessTime;
            item.fileSystem = stat.fileSystem;
            item.object = stat.inode;
            if (item.isDirectory)
                registry.record(stat.fileSystem, stat.inode, item.fullPath);
        }
    }
}

} // namespace trawler
