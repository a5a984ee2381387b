/*
 * Scrambles or restores a byte array in one pass, leaving the input unchanged.
 */
#include "Dragnet/language/AppleCompression.h"

#include <array>
#include <cstdint>

namespace trawler {

namespace {

    constexpr std::array<uint8_t, 16> table { 0x5a, 0xc3, 0x17, 0x8e, 0x29, 0xf4, 0x60, 0xbd, 0x3b,
        0x92, 0x0e, 0xd7, 0x71, 0x4c, 0xa5, 0x1f };

} // namespace

QByteArray AppleCompression::munge(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    QByteArray output(data.size(), Qt::Uninitialized);
    // Every call starts at the table's first byte, so data cut at an offset not divisible by 16
    // cannot be processed piecewise.
    size_t k = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        output[i] = char(uint8_t(data[i]) ^ table[k]);
        k = (k + 1) % table.size();
    }
    return output;
}

} // namespace trawler
