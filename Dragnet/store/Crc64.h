#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trawler {

// CRC-64/ECMA-182 in its plain form (polynomial 0x42F0E1EBA9EA3693, most significant bit first,
// not reflected, no final exclusive-or), continued from `start` over `length` bytes. A null
// pointer gives 0 whatever the start; a length of 0 gives the start unchanged, so passing a
// previous result as the start continues the checksum over further bytes.
std::uint64_t crc64_ecma182(std::uint64_t start, const unsigned char* data, std::uint64_t length);

// The checksum (started at 0) of the text's UTF-8 bytes up to its first NUL, as the decimal text
// of the same 64 bits read as a signed integer: a checksum with the top bit set prints negative.
// The empty text gives "0".
std::string crc64(std::string_view text);

} // namespace trawler
