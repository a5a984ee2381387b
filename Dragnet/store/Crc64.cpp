/*
 * Computes a 64-bit checksum a byte at a time from a table built at compile time; the text form
 * runs the byte form from 0 and prints the result.
 */
#include "Dragnet/store/Crc64.h"

#include <array>
#include <bit>

namespace trawler {

namespace {

    constexpr std::uint64_t polynomial = 0x42F0E1EBA9EA3693ULL;

    // The bitwise rule of the standard applied once per possible top byte: one lookup per byte
    // instead of eight shift steps.
    constexpr std::array<std::uint64_t, 256> makeTable()
    {
        std::array<std::uint64_t, 256> table {};
        for (std::uint64_t byte = 0; byte < 256; ++byte) {
            // The byte starts in the top eight bits, so eight shifts push it out. For byte 1 the
            // set bit reaches bit 63 after seven, and the eighth leaves the polynomial itself as
            // table[1].
            std::uint64_t value = byte << 56;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & (1ULL << 63)) ? (value << 1) ^ polynomial : value << 1;
            table[byte] = value;
        }
        return table;
    }

    constexpr std::array<std::uint64_t, 256> table = makeTable();

} // namespace

std::uint64_t crc64_ecma182(std::uint64_t start, const unsigned char* data, std::uint64_t length)
{
    if (!data)
        return 0;
    std::uint64_t value = start;
    // The register's top byte and the next data byte together pick the entry; the other seven
    // bytes move up.
    for (std::uint64_t i = 0; i < length; ++i)
        value = table[((value >> 56) ^ data[i]) & 0xFF] ^ (value << 8);
    return value;
}

std::string crc64(std::string_view text)
{
    const std::string_view bytes = text.substr(0, text.find('\0'));
    const std::uint64_t sum = crc64_ecma182(
        0, reinterpret_cast<const unsigned char*>(bytes.data() ? bytes.data() : ""), bytes.size());
    return std::to_string(std::bit_cast<std::int64_t>(sum));
}

} // namespace trawler
