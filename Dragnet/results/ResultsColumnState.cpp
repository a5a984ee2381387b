/*
 * Keeps the list's column settings (which columns show, their widths, the sort column and its
 * direction) in step between the header and the user defaults. `setupColumns` reads the stored
 * state, gives the header its cells, applies visibility and fits the widths. After that, a click
 * on a title changes the sort state, has the rows sorted again and saves, while a resize by the
 * user saves the widths alone. A fit requested while the header is hidden or has no width is
 * remembered and carried out once the header is shown or resized.
 */
#include "Dragnet/results/ResultsColumnState.h"

#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/ResultsTableViewHeader.h"
#include "Platform/foundation/UserDefaults.h"

#include <QFontMetrics>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace trawler {

// The image and name columns have no key, which `isColumnVisible` takes to mean that they cannot
// be switched off.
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
    // Each column listed here must have a visibility key, because the key is dereferenced without
    // a test. The order also matters to `toggleVisibleColumnsBasedOnPreferences`, where the last
    // column that came to show is the one kept.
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
    // Without a defaults store, the columns that can be switched count as hidden.
    return defaults && defaults->boolForKey(*key);
}

// Only stores the choice; the header follows when `toggleVisibleColumnsBasedOnPreferences` runs.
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
    // Both connections capture `this` but have the header as their context, so Qt would end them
    // only with the header. The destructor therefore has to disconnect them.
    resizedByUser = QObject::connect(&header, &ResultsTableViewHeader::sectionsResizedByUser,
        &header, [this] { saveColumnWidths(); });
    shownOrResized
        = QObject::connect(&header, &ResultsTableViewHeader::shownOrResized, &header, [this] {
              // Only a postponed fit runs here; other resizes of the header leave the widths
              // alone. The pending state is cleared before the call, so one request is carried out
              // once.
              if (fitPending && this->header.isVisible() && this->header.width() > 0) {
                  fitPending = false;
                  fitColumnsToWidth(std::exchange(pendingKeep, std::nullopt));
              }
          });
}

ResultsColumnState::~ResultsColumnState()
{
    QObject::disconnect(resizedByUser);
    QObject::disconnect(shownOrResized);
}

int ResultsColumnState::minimumWidth(Column column) const
{
    const QString title = header.model()
        ? header.model()
              ->headerData(ResultsOutlineDataSource::logicalIndex(column), Qt::Horizontal)
              .toString()
        : QString();
    // The title, with room for the sort arrow and the margins of the cell.
    const int forTitle = QFontMetrics(header.font()).horizontalAdvance(title) + 32;
    // The largest of the three limits wins: a title 50 wide needs 82, which beats the 60 of an
    // ordinary column, while the name column would still get 160.
    const int least = column == Column::name ? 160 : 60;
    return std::max({ forTitle, least, header.minimumSectionSize() });
}

// Narrows the visible columns until they fit the header, first the name, then the others in
// proportion, and `keep` only as a last resort. No column goes below its minimum, so when all have
// reached it the columns remain wider than the header. Widths are worked out on a copy and applied
// at the end.
void ResultsColumnState::fitColumnsToWidth(std::optional<Column> keep)
{
    if (!header.isVisible() || header.width() <= 0) {
        // A header that is not showing has no dependable width to fit to. A later request replaces
        // the remembered `keep`.
        fitPending = true;
        pendingKeep = keep;
        return;
    }
    struct Shown {
        Column column;
        int section;
        int width;
        int minimum;
    };
    std::vector<Shown> shown;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int section = header.logicalIndex(visual);
        const std::optional<Column> column = ResultsOutlineDataSource::columnAt(section);
        if (!column || header.isSectionHidden(section))
            continue;
        shown.push_back({ *column, section, header.sectionSize(section), minimumWidth(*column) });
    }
    const int total = std::accumulate(
        shown.begin(), shown.end(), 0, [](int sum, const Shown& each) { return sum + each.width; });
    // The last column stretches to the list's edge: columns that end there fit.
    if (total <= header.width())
        return;
    // Those that do not are fitted with room for a vertical scroll bar that rows may bring.
    const int available = header.width()
        - header.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &header);
    // With a header of 600, a scroll bar of 16 and columns adding up to 680, 584 is available and
    // the excess is 96.
    int excess = total - available;
    const auto giveWay = [&](Shown& each, int amount) {
        // A column already below its minimum gives nothing and is not widened; the inner maximum
        // also keeps the upper bound of the clamp from falling below zero.
        const int given = std::clamp(amount, 0, std::max(0, each.width - each.minimum));
        each.width -= given;
        excess -= given;
    };
    for (Shown& each : shown)
        if (each.column == Column::name)
            giveWay(each, excess);
    // The others by what each has above its minimum, so that none is squeezed alone.
    int spare = 0;
    // An empty `keep` differs from every column, so then all columns but the name share the
    // excess.
    for (const Shown& each : shown)
        if (each.column != Column::name && each.column != keep)
            spare += std::max(0, each.width - each.minimum);
    if (excess > 0 && spare > 0) {
        // `giveWay` lowers `excess` as it goes, so the shares are taken from a fixed amount. With
        // 50 needed and two columns 120 and 80 above their minimum, they give 30 and 20. Rounding
        // up makes sure the shares cover the need; they may exceed it slightly, and the negative
        // excess that results is clamped to zero in the next step.
        const int needed = excess;
        for (Shown& each : shown)
            if (each.column != Column::name && each.column != keep)
                giveWay(each,
                    static_cast<int>(std::ceil(
                        double(needed) * std::max(0, each.width - each.minimum) / spare)));
    }
    for (Shown& each : shown)
        if (each.column == keep)
            giveWay(each, excess);
    for (const Shown& each : shown)
        if (header.sectionSize(each.section) != each.width)
            header.resizeSection(each.section, each.width);
}

void ResultsColumnState::saveColumnWidths()
{
    const auto defaults = platform::UserDefaults::standard();
    if (!defaults)
        return;
    // Starting from the stored widths preserves the entries of columns that are skipped below.
    QVariantMap widths = defaults->dictionaryForKey(columnWidthsKey).value_or(QVariantMap());
    // The last column's width is the rest of the list's: not a width of its own.
    int stretched = -1;
    // Searches from the right in visual order for the last visible section; -1 remains when no
    // section stretches, and then no column is left out for that reason.
    if (header.stretchLastSection())
        for (int visual = header.count() - 1; visual >= 0 && stretched < 0; --visual)
            if (!header.isSectionHidden(header.logicalIndex(visual)))
                stretched = header.logicalIndex(visual);
    for (Column column : ResultsOutlineDataSource::columnOrder) {
        const int section = ResultsOutlineDataSource::logicalIndex(column);
        // A hidden column keeps the width it had when it last showed.
        if (column != Column::image && !header.isSectionHidden(section) && section != stretched)
            widths.insert(rawValue(column), header.sectionSize(section));
    }
    defaults->setObject(widths, columnWidthsKey);
}

void ResultsColumnState::restoreColumnWidths()
{
    const auto defaults = platform::UserDefaults::standard();
    const std::optional<QVariantMap> widths
        = defaults ? defaults->dictionaryForKey(columnWidthsKey) : std::nullopt;
    if (!widths)
        return;
    for (Column column : ResultsOutlineDataSource::columnOrder) {
        // A column without an entry yields an invalid variant, which is not a number, so its width
        // stays unchanged.
        const QVariant stored = widths->value(rawValue(column));
        const int type = stored.typeId();
        const bool isNumber = type == QMetaType::Double || type == QMetaType::Int
            || type == QMetaType::LongLong || type == QMetaType::UInt
            || type == QMetaType::ULongLong;
        // The range is checked before the cast to int, which is undefined for values an int cannot
        // hold. A stored width below the column's present minimum is raised to it.
        const double width = isNumber ? stored.toDouble() : 0.0;
        // Whatever else a damaged settings file holds there is passed over.
        if (column == Column::image || !isNumber || !std::isfinite(width) || width < 1
            || width > 10000)
            continue;
        header.resizeSection(ResultsOutlineDataSource::logicalIndex(column),
            std::max(static_cast<int>(width), minimumWidth(column)));
    }
}

// Expects the header's sections to exist already, since cells are made only for those it counts.
// An unknown stored identifier leaves `currentColumn` at the value it had.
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
    // Remembered so that the next click knows which cell has to lose its arrow.
    highlightedTableColumn = currentColumn;
    currentColumnReversed = defaults && defaults->boolForKey(currentColumnReversedKey);
    restoreColumnWidths();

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
    // Comes after the widths are restored, since showing a column may fit the others around it.
    // While the header is hidden, the fit requested below replaces the one left pending here, so
    // no column is favoured.
    toggleVisibleColumnsBasedOnPreferences();
    // A list made with more columns than its width holds.
    fitColumnsToWidth();
}

void ResultsColumnState::toggleVisibleColumnsBasedOnPreferences()
{
    std::optional<Column> cameToShow;
    for (const SwitchableColumn& switchable : switchableColumns()) {
        const int section = ResultsOutlineDataSource::logicalIndex(switchable.column);
        const bool visible = isColumnVisible(switchable.column);
        // Must be tested before the section's state is changed. If several columns appear at once,
        // only the last of them keeps its width while the others give way.
        if (visible && header.isSectionHidden(section))
            cameToShow = switchable.column;
        header.setSectionHidden(section, !visible);
    }
    // Hiding columns needs no fit, as it only makes the total smaller.
    if (cameToShow)
        fitColumnsToWidth(cameToShow);
}

void ResultsColumnState::saveColumns()
{
    const auto defaults = platform::UserDefaults::standard();
    if (!defaults)
        return;
    if (highlightedTableColumn)
        defaults->setString(rawValue(*highlightedTableColumn), highlightedTableColumnIDKey);
    defaults->setBool(currentColumnReversed, currentColumnReversedKey);
    saveColumnWidths();
}

// Makes the clicked column the sort column, or reverses the direction when it already was. The
// sort state is complete before `resortResults` runs, so the callback can read the new column and
// direction; an empty callback is skipped. A section that belongs to no column is ignored.
void ResultsColumnState::didClickTableColumn(
    int logicalIndex, const std::function<void()>& resortResults)
{
    const std::optional<Column> clicked = ResultsOutlineDataSource::columnAt(logicalIndex);
    if (!clicked)
        return;
    // The old arrow goes first: when the same column is clicked again, the code below switches it
    // back on.
    if (highlightedTableColumn) {
        if (TableHeaderCellWithDot* cell
            = header.headerCell(ResultsOutlineDataSource::logicalIndex(*highlightedTableColumn)))
            cell->shouldDrawSortIndicator = false;
    }
    const bool sameColumn = *clicked == currentColumn;
    currentColumn = *clicked;
    if (TableHeaderCellWithDot* cell = header.headerCell(logicalIndex)) {
        cell->shouldDrawSortIndicator = true;
        // A different column is not reversed but takes up the direction its own cell holds, so
        // going from name to size and back returns to the direction name had.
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
