/*
 * Translates columns to their stored names and back. The way back compares the text with
 * `rawValue` of each entry of `allColumns`, so the names are spelled in one place.
 */
#include "Dragnet/results/Column.h"

namespace trawler {

QString rawValue(Column column)
{
    // Without a default, a compiler that checks enum switches can point out a new column that has
    // no name.
    switch (column) {
    case Column::image:
        return QStringLiteral("image");
    case Column::name:
        return QStringLiteral("name");
    case Column::size:
        return QStringLiteral("size");
    case Column::modDate:
        return QStringLiteral("modDate");
    case Column::created:
        return QStringLiteral("created");
    case Column::kind:
        return QStringLiteral("kind");
    case Column::inside:
        return QStringLiteral("inside");
    }
    return {};
}

std::optional<Column> columnFromRawValue(QStringView text)
{
    for (Column column : allColumns) {
        if (text == rawValue(column))
            return column;
    }
    return std::nullopt;
}

} // namespace trawler
