#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace trawler {

// The columns of the result views, by which rows are also sorted. The raw values name the
// list's columns and their cells, and are stored in the settings.
enum class Column { image, name, size, modDate, created, kind, inside };

inline constexpr std::array<Column, 7> allColumns { Column::image, Column::name, Column::size,
    Column::modDate, Column::created, Column::kind, Column::inside };

// "image", "name", "size", "modDate", "created", "kind", "inside".
QString rawValue(Column column);
// The column whose raw value is exactly `text` (letter case counts); absent for any other text.
std::optional<Column> columnFromRawValue(QStringView text);

} // namespace trawler
