#include "Platform/metadata/ContentMatcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
    constexpr std::size_t npos = std::string_view::npos;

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
    for (const auto& piece : pieces_) {
        const auto questions = std::count(piece.text.begin(), piece.text.end(), '?');
        keepBytes_ = std::max<std::size_t>(keepBytes_, piece.text.size() + 3 * questions);
    }
}

std::pair<std::size_t, std::size_t> ContentMatcher::find(
    std::string_view text, std::size_t from, const Piece& piece)
{
    if (piece.text.empty())
        return { from, from };
    if (!piece.hasAnyCharacter) {
        if (from > text.size() || text.size() - from < piece.text.size())
            return { npos, npos };
        const void* hit
            = memmem(text.data() + from, text.size() - from, piece.text.data(), piece.text.size());
        if (!hit)
            return { npos, npos };
        const std::size_t at = static_cast<const char*>(hit) - text.data();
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
    std::string window; // folded text not yet searched past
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
        return got;
    });
}

} // namespace platform
