#pragma once

#include "Dragnet/core/IgnoreItems.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trawler {

// The ignore list in the form found paths arrive in: its folder entries composed (NFC) and held as
// UTF-8 bytes, its extensions as UTF-8 bytes, so that an item is tested by byte searches alone
// when its path is ASCII or already composed UTF-8 (nearly every path). Other paths (decomposed
// accents, bytes that are not UTF-8) are decoded and composed once for all entries. Either way an
// entry matches where the composed path holds the composed entry, case-sensitively. Made once per
// search; a plain value, read from any thread.
class IgnoreListMatcher {
public:
    IgnoreListMatcher() = default;
    explicit IgnoreListMatcher(const IgnoreItems& items);

    // Whether the path holds one of the folder entries, or its last component's extension is one
    // of the extensions. Empty entries name nothing.
    bool ignores(std::string_view path) const;
    bool ignoresFolder(std::string_view path) const;
    bool ignoresExtension(std::string_view extension) const;

    // Whether `text` (UTF-8 from the disk) holds `needle` (composed, also given as UTF-8), under
    // canonical equivalence: byte search where `text` is ASCII or composed UTF-8.
    static bool composedContains(
        std::string_view text, std::string_view needleBytes, const QString& needle);
    // Whether the bytes are valid UTF-8 in composed form (ASCII is).
    static bool isComposedUtf8(std::string_view text);

private:
    struct Entry {
        std::string bytes;
        QString text;
    };
    std::vector<Entry> folders;
    // The first two bytes of the folder entries, as a set of byte pairs (entries of one byte: the
    // byte, with every second byte), so that a path is compared with entries only where one of
    // them could start: the entries all start with "/", the path has a "/" in every component.
    std::vector<std::uint64_t> firstPairs;
    std::vector<Entry> extensions;
};

} // namespace trawler
