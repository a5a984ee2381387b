#pragma once

#include <QString>
#include <cstdint>

namespace trawler {

// Sizes as the result lists write them: in decimal units (1 KB = 1,000 bytes, 1 MB = 1,000 KB),
// the unit chosen so that the rounded figure stays below 1,000; whole kilobytes, megabytes with
// one decimal and larger units with two, trailing zeros dropped, halves rounded up, the decimal
// separator of the user's locale. Below 1,000 bytes the count is written out: "1 byte",
// "999 bytes"; 0 is "Zero KB".
struct ByteCountFormatter {
    static QString string(std::uint64_t byteCount);
};

} // namespace trawler
