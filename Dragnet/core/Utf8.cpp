/*
 * Checks and repairs UTF-8 with one shared step. Both public functions skip the leading ASCII run,
 * then let sequenceLength() judge one sequence at a time: the check stops at the first ill-formed
 * one, while the lossy decoder replaces it and resumes just after the bad bytes.
 */
#include "Dragnet/core/Utf8.h"

#include <cstddef>
#include <cstdint>

namespace trawler {

namespace {
    // The length of the well-formed sequence at `i`, or 0 with `bad` set to the length of the
    // maximal ill-formed prefix (at least 1).
    std::size_t sequenceLength(std::string_view s, std::size_t i, std::size_t& bad)
    {
        const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
        const std::uint8_t lead = byte(i);
        bad = 1;
        if (lead < 0x80)
            return 1;
        std::size_t length;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        // C0 and C1 could only start overlong forms, so two-byte leads begin at C2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After E0 a second byte below A0 would be overlong; after ED one above 9F would form
            // a surrogate.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return 0;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= s.size())
                return 0;
            const std::uint8_t next = byte(i + k);
            const std::uint8_t min = k == 1 ? low : 0x80;
            const std::uint8_t max = k == 1 ? high : 0xBF;
            if (next < min || next > max)
                return 0;
            // In E2 82 41 the third byte fails with bad at 2, so E2 82 becomes one U+FFFD and 41
            // is read afresh.
            bad = k + 1;
        }
        return length;
    }

    std::size_t firstNonAscii(std::string_view s)
    {
        std::size_t i = 0;
        while (i < s.size() && static_cast<std::uint8_t>(s[i]) < 0x80)
            ++i;
        return i;
    }
} // namespace

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = firstNonAscii(bytes); i < bytes.size();) {
        std::size_t bad;
        const std::size_t length = sequenceLength(bytes, i, bad);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string decodeUtf8Lossy(std::string_view bytes)
{
    std::size_t i = firstNonAscii(bytes);
    if (i == bytes.size())
        return std::string(bytes);
    std::string result(bytes.substr(0, i));
    while (i < bytes.size()) {
        std::size_t bad;
        const std::size_t length = sequenceLength(bytes, i, bad);
        if (length == 0) {
            result += "\xEF\xBF\xBD";
            // At least 1, so the loop always advances.
            i += bad;
        } else {
            result.append(bytes.substr(i, length));
            i += length;
        }
    }
    return result;
}

} // namespace trawler
