#include "Dragnet/results/ByteCountFormatter.h"

#include <QLocale>
#include <array>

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
        const std::uint64_t scaled
            = byteCount / step + (byteCount % step >= (step + 1) / 2 ? 1 : 0);
        if (scaled >= 1000 * fractionScale && rank + 1 < units.size())
            continue;
        QString text = QString::number(scaled / fractionScale);
        std::uint64_t fraction = scaled % fractionScale;
        int digits = unit.decimals;
        while (digits > 0 && fraction % 10 == 0 && fraction != 0) {
            fraction /= 10;
            --digits;
        }
        if (fraction != 0) {
            text += QLocale().decimalPoint();
            text += QString::number(fraction).rightJustified(digits, u'0');
        }
        return text + u' ' + QLatin1String(unit.name);
    }
    return {};
}

} // namespace trawler
