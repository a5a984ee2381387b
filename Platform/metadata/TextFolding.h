#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// What a string comparison ignores: case ([c]), diacritics ([d]) or both ([cd]).
struct FoldOptions {
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
    bool any() const { return caseInsensitive || diacriticInsensitive; }
    bool operator==(const FoldOptions&) const = default;
};

// Folds UTF-8 text so that two texts equal under the options become equal byte strings: full
// case folding for [c], canonical decomposition without non-spacing marks for [d]. ASCII takes a
// table lookup per byte; other code points are folded once per thread and remembered. Bytes that
// are not valid UTF-8 pass through unchanged.
namespace TextFolding {

    std::string fold(std::string_view text, FoldOptions options);
    void foldAppend(std::string_view text, FoldOptions options, std::string& out);

    // For text read in pieces: folds `chunk` onto `out` and returns how many bytes were used.
    // Unless `final`, an incomplete UTF-8 sequence at the end is left for the next piece.
    std::size_t foldChunk(
        std::string_view chunk, FoldOptions options, std::string& out, bool final);

    // The byte index of the code point after the one at `index` (for UTF-8 text; an invalid byte
    // counts as one code point).
    std::size_t nextCodePoint(std::string_view text, std::size_t index);

} // namespace TextFolding

} // namespace platform
