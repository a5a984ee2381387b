#pragma once

#include "Platform/metadata/TextFolding.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// Answers whether a text contains a pattern, reading the text in pieces so that a long file is
// never held whole and the search ends at the first match. With wildcards, "*" splits the
// pattern into pieces that must occur in order and "?" stands for one character; without them,
// the pattern is one literal piece. Folding ([c], [d]) applies to the text as it streams by.
class ContentMatcher {
public:
    ContentMatcher() = default;
    ContentMatcher(std::string_view pattern, FoldOptions options, bool wildcards);

    // `read(buffer, capacity)` gives the count of bytes read, 0 at the end, or -1 on an error
    // (which ends the scan without a match).
    using Reader = std::function<ssize_t(char* buffer, std::size_t capacity)>;
    static constexpr std::size_t defaultChunkSize = 256 * 1024;
    bool scan(const Reader& read, std::size_t chunkSize = defaultChunkSize) const;
    bool matchesText(std::string_view text) const;

    // Reads at most `limit` bytes of the open descriptor `fd` (which it leaves open), starting
    // with the `prefix` that the caller has already read from it.
    bool scanFile(int fd, std::string_view prefix, std::size_t limit) const;

private:
    struct Piece {
        std::string text;
        bool hasAnyCharacter = false; // holds a "?" that stands for one character
        // Where the piece's two bytes that text holds least often stand: candidates are found
        // by them (the same place for a piece of one byte).
        std::size_t rareAt = 0;
        std::size_t otherAt = 0;
    };
    // Where the literal piece first occurs in `text` at or after `from`, or npos.
    static std::size_t findLiteral(std::string_view text, std::size_t from, const Piece& piece);
    // Where `piece` first occurs in `text` at or after `from`: its start and end, or npos.
    static std::pair<std::size_t, std::size_t> find(
        std::string_view text, std::size_t from, const Piece& piece);

    std::vector<Piece> pieces_;
    FoldOptions options_;
    std::size_t keepBytes_ = 0; // the tail kept between pieces of the text
};

} // namespace platform
