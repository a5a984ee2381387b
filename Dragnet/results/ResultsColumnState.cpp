#include "Dragnet/results/ResultsColumnState.h"

#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/ResultsTableViewHeader.h"
#include "Platform/foundation/UserDefaults.h"

namespace trawler {

std::optional<QLatin1String> ResultsColumnState::visibilityKey(Column column)
{
    switch (column) {
    case Column::size:
        return QLatin1String("sizeIsVisible");
    case Column::modDate:
        return PreferencesKeys::DateModifiedIsVisible;
    case Column::created:
        return PreferencesKeys::DateCreatedIsVisible;
    case Column::kind:
        return QLatin1String("kindIsVisible");
    case Column::inside:
        return QLatin1String("insideIsVisible");
    case Column::image:
    case Column::name:
        break;
    }
    return std::nullopt;
}

std::vector<ResultsColumnState::SwitchableColumn> ResultsColumnState::switchableColumns()
{
    std::vector<SwitchableColumn> columns;
    for (Column column :
        { Column::modDate, Column::created, Column::size, Column::kind, Column::inside })
        columns.push_back(
            { column, *visibilityKey(column), ResultsOutlineDataSource::title(column) });
    return columns;
}

bool ResultsColumnState::isColumnVisible(Column column)
{
    const std::optional<QLatin1String> key = visibilityKey(column);
    if (!key)
        return true;
    const auto defaults = platform::UserDefaults::standard();
    return defaults && defaults->boolForKey(*key);
}

void ResultsColumnState::setColumnVisible(Column column, bool visible)
{
    const std::optional<QLatin1String> key = visibilityKey(column);
    const auto defaults = platform::UserDefaults::standard();
    if (key && defaults)
        defaults->setBool(visible, *key);
}

ResultsColumnState::ResultsColumnState(ResultsTableViewHeader& header)
    : header(header)
{
}

void ResultsColumnState::setupColumns()
{
    const auto defaults = platform::UserDefaults::standard();
    const std::optional<QString> stored
        = defaults ? defaults->stringForKey(highlightedTableColumnIDKey) : std::nullopt;
    if (!stored) {
        currentColumn = Column::name;
    } else {
        // Only an identifier that one of the list's columns carries counts.
        for (Column column : ResultsOutlineDataSource::columnOrder)
            if (rawValue(column) == *stored)
                currentColumn = column;
    }
    highlightedTableColumn = currentColumn;
    currentColumnReversed = defaults && defaults->boolForKey(currentColumnReversedKey);

    for (int section = 0; section < header.count(); ++section) {
        const std::optional<Column> column = ResultsOutlineDataSource::columnAt(section);
        auto cell = std::make_unique<TableHeaderCellWithDot>(header.model()
                ? header.model()->headerData(section, Qt::Horizontal).toString()
                : QString());
        if (column == currentColumn) {
            cell->shouldDrawSortIndicator = true;
            cell->assending = currentColumnReversed;
        }
        header.setHeaderCell(section, std::move(cell));
    }
    // The tree view makes its header clickable only while it sorts by itself, which it never does
    // here: the clicks are ours.
    header.setSectionsClickable(true);
    toggleVisibleColumnsBasedOnPreferences();
}

void ResultsColumnState::toggleVisibleColumnsBasedOnPreferences()
{
    for (const SwitchableColumn& switchable : switchableColumns())
        header.setSectionHidden(ResultsOutlineDataSource::logicalIndex(switchable.column),
            !isColumnVisible(switchable.column));
}

void ResultsColumnState::saveColumns()
{
    const auto defaults = platform::UserDefaults::standard();
    if (!defaults)
        return;
    if (highlightedTableColumn)
        defaults->setString(rawValue(*highlightedTableColumn), highlightedTableColumnIDKey);
    defaults->setBool(currentColumnReversed, currentColumnReversedKey);
}

void ResultsColumnState::didClickTableColumn(
    int logicalIndex, const std::function<void()>& resortResults)
{
    const std::optional<Column> clicked = ResultsOutlineDataSource::columnAt(logicalIndex);
    if (!clicked)
        return;
    if (highlightedTableColumn) {
        if (TableHeaderCellWithDot* cell
            = header.headerCell(ResultsOutlineDataSource::logicalIndex(*highlightedTableColumn)))
            cell->shouldDrawSortIndicator = false;
    }
    const bool sameColumn = *clicked == currentColumn;
    currentColumn = *clicked;
    if (TableHeaderCellWithDot* cell = header.headerCell(logicalIndex)) {
        cell->shouldDrawSortIndicator = true;
        if (sameColumn)
            cell->assending = !cell->assending;
        currentColumnReversed = cell->assending;
    }
    highlightedTableColumn = currentColumn;
    header.viewport()->update();
    if (resortResults)
        resortResults();
    saveColumns();
}

} // namespace trawler
