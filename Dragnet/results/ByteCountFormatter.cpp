/*
 * Writes a byte count in the smallest decimal unit whose rounded figure stays below 1,000. All
 * arithmetic is on integers: the count is scaled to units of the last shown digit, rounded, then
 * split into whole part and fraction.
 */
#include "Dragnet/results/ByteCountFormatter.h"

#include <QLocale>
#include <array>
#include <cstdio>

namespace trawler {

QString ByteCountFormatter::string(std::uint64_t byteCount)
{
    if (byteCount == 0)
        return QStringLiteral("Zero KB");
    if (byteCount == 1)
        return QStringLiteral("1 byte");
    if (byteCount < 1000)
        return QString::number(byteCount) + QStringLiteral(" bytes");

    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units { { { "KB", 0 }, { "MB", 1 }, { "GB", 2 },
        { "TB", 2 }, { "PB", 2 }, { "EB", 2 } } };
    std::uint64_t divisor = 1000; // 1000 to the power of the unit's rank
    for (std::size_t rank = 0; rank < units.size(); ++rank, divisor *= 1000) {
        const Unit& unit = units[rank];
        const std::uint64_t fractionScale = unit.decimals == 0 ? 1 : unit.decimals == 1 ? 10 : 100;
        // Bytes per last shown digit; the unit itself divides by the fraction scale exactly.
        const std::uint64_t step = divisor / fractionScale;
        // For 1,234,567 bytes in MB the step is 100,000: the quotient is 12 and the remainder
        // 34,567 is under half a step, so `scaled` is 12 and the text "1.2 MB" where the decimal
        // separator is a point.
        const std::uint64_t scaled
            = byteCount / step + (byteCount % step >= (step + 1) / 2 ? 1 : 0);
        // Tests the rounded figure, not the raw one: 999,500 bytes round to 1,000 KB and so move
        // on to "1 MB". The last unit takes whatever is left.
        if (scaled >= 1000 * fractionScale && rank + 1 < units.size())
            continue;
        std::uint64_t fraction = scaled % fractionScale;
        int digits = unit.decimals;
        // With two decimals, 50 becomes 5 with one digit. A fraction of 5 keeps both digits and is
        // padded to "05" below, so 1.05 does not turn into 1.5.
        while (digits > 0 && fraction % 10 == 0 && fraction != 0) {
            fraction /= 10;
            --digits;
        }
        // Written in place: sizes are made for every row of a search.
        char digitsText[32];
        int length = std::snprintf(digitsText, sizeof digitsText, "%llu",
            static_cast<unsigned long long>(scaled / fractionScale));
        QString text;
        text.reserve(length + 8);
        text += QLatin1String(digitsText, length);
        if (fraction != 0) {
            text += QLocale().decimalPoint();
            length = std::snprintf(digitsText, sizeof digitsText, "%0*llu", digits,
                static_cast<unsigned long long>(fraction));
            text += QLatin1String(digitsText, length);
        }
        text += u' ';
        text += QLatin1String(unit.name);
        return text;
    }
    return {};
}

} // namespace trawler
