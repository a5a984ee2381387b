#pragma once

#include "Platform/metadata/MetadataItem.h"
#include "Platform/metadata/MimeKindTable.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QMimeType;

namespace platform {

// What the shared MIME database says of one type, in the shape metadata needs it.
struct MimeInfo {
    std::string name; // "text/x-csrc"
    std::vector<MetadataValue> tree; // the type and every type it inherits from
    std::string comment; // the readable kind ("C source code")
    bool isText = false; // inherits text/plain
};

// The MIME type of a file by its name, remembered per file-name suffix so that a walk over
// thousands of files asks the database once per suffix. Safe from any thread.
class MimeTypeCache {
public:
    static MimeTypeCache& shared();

    // The type the name's glob patterns give; nullptr when no pattern matches.
    std::shared_ptr<const MimeInfo> forFileName(std::string_view name);
    // The type the first bytes of a file suggest (used where the name tells nothing).
    std::shared_ptr<const MimeInfo> forData(std::string_view head);
    std::shared_ptr<const MimeInfo> directory();
    std::shared_ptr<const MimeInfo> forName(const std::string& mimeName);

private:
    std::shared_ptr<const MimeInfo> make(const QMimeType& type);

    std::shared_mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const MimeInfo>> bySuffix_;
    std::unordered_map<std::string, std::shared_ptr<const MimeInfo>> byType_;
};

// One walker's view of the kinds: the same answers as `MimeTypeCache`, taken from a shared
// read-only `MimeKindTable` and remembered by this walker alone, so that walkers decide kinds
// side by side without meeting at the database's lock; the database is asked only for what
// neither knows (a suffix or a type met for the first time). Used from one thread at a time.
class MimeKindLookup {
public:
    // Without a table every answer comes from the database (through `MimeTypeCache`).
    explicit MimeKindLookup(std::shared_ptr<const MimeKindTable> table);

    std::shared_ptr<const MimeInfo> forFileName(std::string_view name);
    std::shared_ptr<const MimeInfo> forData(std::string_view head);
    std::shared_ptr<const MimeInfo> directory();

private:
    using Remembered = std::unordered_map<std::string, std::shared_ptr<const MimeInfo>>;
    static constexpr std::size_t rememberedLimit = 4096;
    static void remember(Remembered& map, std::string key, std::shared_ptr<const MimeInfo> info);

    std::shared_ptr<const MimeKindTable> table_;
    Remembered bySuffix_;
    Remembered byName_;
    Remembered byType_;
    std::shared_ptr<const MimeInfo> directory_;
};

} // namespace platform
