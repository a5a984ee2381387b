/*
 * Turns UTF-8 text into a form in which case, accents or both no longer count, so that comparing
 * bytes is enough. foldChunk does the work: it lowers ASCII in blocks and short runs, and sends
 * other code points through a per-thread cache that asks ICU only for those it does not hold.
 * foldAppend and fold wrap it for whole texts, while a caller reading in pieces uses it directly
 * and carries over the bytes it left unused.
 */
#include "Platform/metadata/TextFolding.h"

#include "Platform/foundation/AsciiCase.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unordered_map>

namespace platform::TextFolding {

namespace {

    constexpr std::array<unsigned char, 128> makeLowerTable()
    {
        std::array<unsigned char, 128> table {};
        for (int c = 0; c < 128; ++c)
            table[c] = static_cast<unsigned char>(asciiLower(static_cast<char>(c)));
        return table;
    }
    constexpr auto lowerTable = makeLowerTable();

    // Decomposing first makes an accent a code point of its own: é becomes e plus U+0301, and the
    // mark is dropped. The result stays decomposed; if ICU fails, the text comes back unchanged.
    icu::UnicodeString withoutMarks(const icu::UnicodeString& text)
    {
        UErrorCode status = U_ZERO_ERROR;
        const auto* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status))
            return text;
        const icu::UnicodeString decomposed = nfd->normalize(text, status);
        if (U_FAILURE(status))
            return text;
        icu::UnicodeString kept;
        for (int32_t i = 0; i < decomposed.length();) {
            const UChar32 c = decomposed.char32At(i);
            if (u_charType(c) != U_NON_SPACING_MARK)
                kept.append(c);
            i += U16_LENGTH(c);
        }
        return kept;
    }

    // The folded code points a thread has met; the two-byte ones (Latin, Greek, Cyrillic, ...)
    // also in a table indexed by the code point, which text in those scripts meets all the time.
    struct FoldedCodePoints {
        static constexpr UChar32 tableSize = 0x800;
        std::unordered_map<std::uint32_t, std::string> all;
        std::array<const std::string*, tableSize> table {};
    };

    const std::string& foldedCodePoint(UChar32 c, FoldOptions options)
    {
        thread_local FoldedCodePoints folded;
        // Code points end at 0x10FFFF and fill bits 0 to 20, so bits 22 and 23 are free to keep
        // the results for different options apart.
        const std::uint32_t key = static_cast<std::uint32_t>(c)
            | (options.caseInsensitive ? 1u << 22 : 0u)
            | (options.diacriticInsensitive ? 1u << 23 : 0u);
        // The table index has no room for the options, so it serves only lookups that ignore both
        // case and diacritics.
        const bool tabled = c < FoldedCodePoints::tableSize && options.caseInsensitive
            && options.diacriticInsensitive;
        if (tabled && folded.table[c])
            return *folded.table[c];
        auto& cache = folded.all;
        const auto found = cache.find(key);
        if (found != cache.end())
            return found->second;
        icu::UnicodeString text(c);
        if (options.diacriticInsensitive)
            text = withoutMarks(text);
        if (options.caseInsensitive)
            text.foldCase();
        if (options.diacriticInsensitive)
            text = withoutMarks(text); // folding can bring marks back (U+0130)
        std::string utf8;
        text.toUTF8String(utf8);
        // Table entries point at strings in the map, which stay put when it grows but die when it
        // is cleared, so both are emptied together. A returned reference is therefore good only
        // until a later call on the same thread.
        if (cache.size() > 65536) {
            cache.clear();
            folded.table.fill(nullptr);
        }
        const std::string& made = cache.emplace(key, std::move(utf8)).first->second;
        if (tabled)
            folded.table[c] = &made;
        return made;
    }

    constexpr std::size_t asciiBlock = 32;

    bool isAsciiBlock(const unsigned char* bytes)
    {
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < asciiBlock; k += sizeof any) {
            std::uint64_t word;
            std::memcpy(&word, bytes + k, sizeof word);
            any |= word;
        }
        return (any & 0x8080808080808080ull) == 0;
    }

    // Branch-free, so that a block is lowered in vector registers.
    unsigned char lowerAscii(unsigned char c)
    {
        // One unsigned comparison tests both ends of the range: 'Q' gives 81 - 65 = 16 and becomes
        // 113, while '@' wraps from -1 to 255 and stays.
        return static_cast<unsigned char>(
            c + (static_cast<unsigned char>(c - 'A') < 26 ? 'a' - 'A' : 0));
    }

    // The length the lead byte promises, whatever follows it: 0xE2 gives 3. Bytes that cannot
    // start a sequence, such as 0x80, 0xC0 or 0xF5, count as 1.
    std::size_t sequenceLength(unsigned char lead)
    {
        if (lead < 0xC2)
            return 1;
        if (lead < 0xE0)
            return 2;
        if (lead < 0xF0)
            return 3;
        if (lead < 0xF5)
            return 4;
        return 1;
    }

} // namespace

std::size_t foldChunk(std::string_view chunk, FoldOptions options, std::string& out, bool final)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    const std::size_t size = chunk.size();
    std::size_t start = out.size();
    // Starts with one output byte per input byte. The loop keeps at least as much room in out as
    // there is input left, which is why the ASCII copies need no bounds check.
    out.resize(start + size);
    char* write = out.data() + start;
    std::size_t i = 0;
    while (i < size) {
        // Whole blocks of ASCII first, the common case: fixed-length loops the compiler turns
        // into vector code.
        while (i + asciiBlock <= size && isAsciiBlock(bytes + i)) {
            if (options.caseInsensitive) {
                for (std::size_t k = 0; k < asciiBlock; ++k)
                    write[k] = static_cast<char>(lowerAscii(bytes[i + k]));
            } else {
                std::memcpy(write, bytes + i, asciiBlock);
            }
            write += asciiBlock;
            i += asciiBlock;
        }
        // The rest of an ASCII run, without leaving this loop.
        if (options.caseInsensitive) {
            while (i < size && bytes[i] < 0x80)
                *write++ = static_cast<char>(lowerTable[bytes[i++]]);
        } else {
            while (i < size && bytes[i] < 0x80)
                *write++ = static_cast<char>(bytes[i++]);
        }
        if (i >= size)
            break;
        const std::size_t expected = sequenceLength(bytes[i]);
        // For a chunk ending in 0xE2 0x82, the first two bytes of €, the function returns size -
        // 2, and the caller passes those two again in front of the next piece.
        if (!final && expected > 1 && i + expected > size)
            break; // finish this code point with the next piece
        int32_t index = static_cast<int32_t>(i);
        UChar32 c;
        U8_NEXT(bytes, index, static_cast<int32_t>(size), c);
        if (c < 0) {
            *write++ = static_cast<char>(bytes[i]);
            // Moves one byte only, not past all that U8_NEXT went over, so decoding starts afresh
            // at the very next byte.
            i += 1;
            continue;
        }
        const std::string& folded = foldedCodePoint(c, options);
        // Kept as an offset because the resize below may move the buffer and leave write dangling.
        const std::size_t used = write - out.data();
        if (folded.size() > static_cast<std::size_t>(index) - i) {
            // The folded form is longer than the source (ß -> ss): grow the output.
            out.resize(out.size() + folded.size());
            write = out.data() + used;
        }
        write = std::copy(folded.begin(), folded.end(), write);
        i = static_cast<std::size_t>(index);
    }
    // Cuts off the room left over where folding made the text shorter, as when é (two bytes)
    // becomes e.
    out.resize(write - out.data());
    return i;
}

void foldAppend(std::string_view text, FoldOptions options, std::string& out)
{
    if (!options.any()) {
        out.append(text);
        return;
    }
    foldChunk(text, options, out, true);
}

std::string fold(std::string_view text, FoldOptions options)
{
    std::string out;
    out.reserve(text.size());
    foldAppend(text, options, out);
    return out;
}

// Moves at least one byte while index is inside the text, so a loop over it ends. At the start of
// "é" it gives 2; a sequence that is cut off or lacks a continuation byte is stepped over one byte
// at a time.
std::size_t nextCodePoint(std::string_view text, std::size_t index)
{
    if (index >= text.size())
        return text.size();
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = sequenceLength(lead);
    if (index + length > text.size())
        return index + 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[index + k]) & 0xC0) != 0x80)
            return index + 1;
    }
    return index + length;
}

} // namespace platform::TextFolding
