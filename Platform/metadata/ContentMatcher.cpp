#include "Platform/metadata/ContentMatcher.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
    constexpr std::size_t npos = std::string_view::npos;

    // How often a byte turns up in text and code, roughly, most often highest: the search
    // looks for a piece's least common byte, which vector code finds far faster than the piece.
    constexpr std::array<unsigned char, 256> makeCommonness()
    {
        std::array<unsigned char, 256> rank {};
        for (int c = 0; c < 256; ++c)
            rank[c] = c >= 0x80 ? 60 : (c < 0x20 ? 20 : 120);
        const char* byFrequency = " etaoinsrhldcumfpgwybvkxjqz";
        for (int i = 0; byFrequency[i]; ++i)
            rank[static_cast<unsigned char>(byFrequency[i])]
                = static_cast<unsigned char>(255 - 4 * i);
        for (int c = 'A'; c <= 'Z'; ++c)
            rank[c] = 150;
        for (int c = '0'; c <= '9'; ++c)
            rank[c] = 170;
        for (const char c : "\n\t_(),;.=*/{}-\"'<>:#[]")
            if (c)
                rank[static_cast<unsigned char>(c)] = 180;
        rank[' '] = 255;
        rank['\n'] = 230;
        return rank;
    }
    constexpr auto commonness = makeCommonness();

    // Matches `piece` (with "?" for one code point) at exactly `at`; gives the end or npos.
    std::size_t matchAt(std::string_view text, std::size_t at, std::string_view piece)
    {
        std::size_t ti = at;
        for (char pc : piece) {
            if (ti >= text.size())
                return npos;
            if (pc == '?') {
                ti = TextFolding::nextCodePoint(text, ti);
            } else {
                if (text[ti] != pc)
                    return npos;
                ++ti;
            }
        }
        return ti;
    }
}

ContentMatcher::ContentMatcher(std::string_view pattern, FoldOptions options, bool wildcards)
    : options_(options)
{
    const std::string folded = TextFolding::fold(pattern, options);
    if (!wildcards) {
        pieces_.push_back({ folded, false });
    } else {
        std::size_t start = 0;
        while (start <= folded.size()) {
            std::size_t star = folded.find('*', start);
            if (star == std::string::npos)
                star = folded.size();
            if (star > start) {
                std::string text = folded.substr(start, star - start);
                const bool any = text.find('?') != std::string::npos;
                pieces_.push_back({ std::move(text), any });
            }
            start = star + 1;
        }
    }
    for (auto& piece : pieces_) {
        const auto questions = std::count(piece.text.begin(), piece.text.end(), '?');
        keepBytes_ = std::max<std::size_t>(keepBytes_, piece.text.size() + 3 * questions);
        const auto rank
            = [&](std::size_t i) { return commonness[static_cast<unsigned char>(piece.text[i])]; };
        for (std::size_t i = 1; i < piece.text.size(); ++i) {
            if (rank(i) < rank(piece.rareAt))
                piece.rareAt = i;
        }
        piece.otherAt = piece.rareAt == 0 && piece.text.size() > 1 ? 1 : 0;
        for (std::size_t i = 0; i < piece.text.size(); ++i) {
            if (i != piece.rareAt && rank(i) < rank(piece.otherAt))
                piece.otherAt = i;
        }
    }
}

std::size_t ContentMatcher::findLiteral(std::string_view text, std::size_t from, const Piece& piece)
{
    const std::size_t length = piece.text.size();
    if (from > text.size() || text.size() - from < length)
        return npos;
    const char* const base = text.data() + from;
    const std::size_t starts = text.size() - from - length + 1;
    const char rare = piece.text[piece.rareAt];
    const char other = piece.text[piece.otherAt];
    const auto matchesAt = [&](std::size_t k) {
        return base[k + piece.rareAt] == rare && base[k + piece.otherAt] == other
            && std::memcmp(base + k, piece.text.data(), length) == 0;
    };
    std::size_t k = 0;
#ifdef __SSE2__
    // Sixteen starts at a time: where both of the piece's rarest bytes stand in place, the piece
    // is compared whole. Every load stays inside the text: the last start plus the piece's
    // length ends at its end.
    const __m128i rares = _mm_set1_epi8(rare);
    const __m128i others = _mm_set1_epi8(other);
    for (; k + 16 <= starts; k += 16) {
        const __m128i atRare
            = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k + piece.rareAt));
        const __m128i atOther
            = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k + piece.otherAt));
        auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(atRare, rares), _mm_cmpeq_epi8(atOther, others))));
        while (candidates != 0) {
            const std::size_t start = k + static_cast<std::size_t>(__builtin_ctz(candidates));
            if (std::memcmp(base + start, piece.text.data(), length) == 0)
                return from + start;
            candidates &= candidates - 1;
        }
    }
#else
    // The rarest byte by the library's vector search, the piece compared where it stands.
    while (k < starts) {
        const void* hit = std::memchr(base + k + piece.rareAt, rare, starts - k);
        if (!hit)
            return npos;
        k = std::size_t(static_cast<const char*>(hit) - base) - piece.rareAt;
        if (matchesAt(k))
            return from + k;
        ++k;
    }
#endif
    for (; k < starts; ++k) {
        if (matchesAt(k))
            return from + k;
    }
    return npos;
}

std::pair<std::size_t, std::size_t> ContentMatcher::find(
    std::string_view text, std::size_t from, const Piece& piece)
{
    if (piece.text.empty())
        return { from, from };
    if (!piece.hasAnyCharacter) {
        const std::size_t at = findLiteral(text, from, piece);
        if (at == npos)
            return { npos, npos };
        return { at, at + piece.text.size() };
    }
    // Look for the literal run before the first "?" and check the rest where it occurs.
    const std::string_view pattern = piece.text;
    const std::string_view lead = pattern.substr(0, pattern.find('?'));
    std::size_t at = from;
    while (at < text.size()) {
        if (!lead.empty()) {
            const void* hit = memmem(text.data() + at, text.size() - at, lead.data(), lead.size());
            if (!hit)
                return { npos, npos };
            at = static_cast<const char*>(hit) - text.data();
        }
        const std::size_t end = matchAt(text, at, pattern);
        if (end != npos)
            return { at, end };
        at = TextFolding::nextCodePoint(text, at);
    }
    return { npos, npos };
}

bool ContentMatcher::matchesText(std::string_view text) const
{
    std::size_t offset = 0;
    return scan([&](char* buffer, std::size_t capacity) -> ssize_t {
        const std::size_t count = std::min(capacity, text.size() - offset);
        std::memcpy(buffer, text.data() + offset, count);
        offset += count;
        return static_cast<ssize_t>(count);
    });
}

bool ContentMatcher::scan(const Reader& read, std::size_t chunkSize) const
{
    if (pieces_.empty())
        return true; // "*" or "": any text holds it
    // One buffer per thread, kept from file to file: a new one for each file would cost an
    // allocation of its size and its zero-filling every time, most of it for files far smaller,
    // and leave holes in the thread's heap between the matches it keeps.
    thread_local std::vector<char> raw;
    if (raw.size() < chunkSize + 8)
        raw.resize(chunkSize + 8);
    std::size_t carried = 0; // bytes of an incomplete code point kept at the start of `raw`
    // Kept from file to file as well, for the same reasons.
    thread_local std::string window; // folded text not yet searched past
    window.clear();
    std::size_t piece = 0;
    bool ended = false;
    while (!ended) {
        const ssize_t got = read(raw.data() + carried, chunkSize);
        if (got < 0)
            return false;
        ended = got == 0;
        const std::size_t available = carried + static_cast<std::size_t>(got);
        const std::string_view input(raw.data(), available);
        if (options_.any()) {
            const std::size_t used = TextFolding::foldChunk(input, options_, window, ended);
            carried = available - used;
            std::memmove(raw.data(), raw.data() + used, carried);
        } else {
            window.append(input);
            carried = 0;
        }
        std::size_t position = 0;
        while (piece < pieces_.size()) {
            const auto [start, end] = find(window, position, pieces_[piece]);
            if (start == npos)
                break;
            position = end;
            ++piece;
        }
        if (piece == pieces_.size())
            return true;
        // Keep only what a later match of the current piece could still start in.
        std::size_t keepFrom = window.size() > keepBytes_ ? window.size() - keepBytes_ : 0;
        keepFrom = std::max(keepFrom, position);
        while (keepFrom > position && keepFrom < window.size()
            && (static_cast<unsigned char>(window[keepFrom]) & 0xC0) == 0x80)
            --keepFrom;
        window.erase(0, keepFrom);
    }
    return false;
}

bool ContentMatcher::scanFile(int fd, std::string_view prefix, std::size_t limit) const
{
    std::size_t prefixUsed = 0;
    std::size_t total = 0;
    bool advised = false;
    return scan([&](char* buffer, std::size_t capacity) -> ssize_t {
        if (total >= limit)
            return 0;
        capacity = std::min(capacity, limit - total);
        if (prefixUsed < prefix.size()) {
            const std::size_t count = std::min(capacity, prefix.size() - prefixUsed);
            std::memcpy(buffer, prefix.data() + prefixUsed, count);
            prefixUsed += count;
            total += count;
            return static_cast<ssize_t>(count);
        }
        ssize_t got;
        do {
            got = ::read(fd, buffer, capacity);
        } while (got < 0 && errno == EINTR);
        if (got > 0)
            total += static_cast<std::size_t>(got);
        // A file longer than a piece is read on, in order: a larger read-ahead serves it. For
        // the many short ones the call would cost more than it could bring.
        if (!advised && got > 0 && static_cast<std::size_t>(got) == capacity) {
            advised = true;
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
        return got;
    });
}

} // namespace platform
