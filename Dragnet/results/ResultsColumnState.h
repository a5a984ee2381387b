#pragma once

#include "Dragnet/results/Column.h"
#include "Dragnet/results/ResultsOrder.h"

#include <QLatin1String>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace trawler {

class ResultsTableViewHeader;

// The sort column and direction of a results list, kept in the settings so that the next list
// starts with the last choice, with the widths the user gave the columns; the header cells that
// show them; and which optional columns show. A column that comes to show gets room: where the
// columns no longer fit the list's width, the others give way, the name column first.
// A click on the sort column's header flips its direction; a click on another header makes it the
// sort column with the direction that header last had. GUI thread only.
class ResultsColumnState {
public:
    // The settings keys: the identifier of the sort column, and whether it sorts descending.
    static constexpr QLatin1String highlightedTableColumnIDKey { "highlightedTableColumn" };
    static constexpr QLatin1String currentColumnReversedKey { "currentColumnReversed" };
    // The widths the user gave the columns: an object of widths in pixels by column identifier.
    static constexpr QLatin1String columnWidthsKey { "columnWidths" };
    // The settings key that shows or hides a column; none for the image and name columns.
    static std::optional<QLatin1String> visibilityKey(Column column);

    // Which columns show, for a settings pane. Five columns may be hidden; the name column always
    // shows (the image column holds nothing of its own and stays hidden). Each switchable column
    // has a Boolean key in the standard settings, registered at start-up: "dateModifiedIsVisible"
    // (on), "dateCreatedIsVisible" (off), "sizeIsVisible", "kindIsVisible", "insideIsVisible"
    // (on). A pane writes the key with `setColumnVisible` and then posts
    // `PreferencesKeys::PreferencesDidChangeNotification` (the preference window does so): every
    // open list shows or hides the column at once, keeping its sort; a list made later reads the
    // key when it sets up its columns.
    struct SwitchableColumn {
        Column column;
        QLatin1String visibilityKey;
        // The title of the column's header.
        QString title;
    };
    // The five switchable columns: date modified, date created, size, kind, inside.
    static std::vector<SwitchableColumn> switchableColumns();
    // Whether the settings show the column now; true for a column without key.
    static bool isColumnVisible(Column column);
    // Writes the column's key; nothing for a column without key. Posts nothing.
    static void setColumnVisible(Column column, bool visible);

    explicit ResultsColumnState(ResultsTableViewHeader& header);
    ~ResultsColumnState();
    ResultsColumnState(const ResultsColumnState&) = delete;
    ResultsColumnState& operator=(const ResultsColumnState&) = delete;

    // The narrowest a column is made when others need room: its title stays readable.
    int minimumWidth(Column column) const;

    Column currentColumn = Column::name;
    bool currentColumnReversed = false;
    // The column whose header is marked as the sort column.
    std::optional<Column> highlightedTableColumn;

    SortState sortState() const { return { currentColumn, currentColumnReversed }; }

    // Restores the stored sort column, direction and widths, gives every section a header cell,
    // and shows or hides the optional columns. The columns are fitted to the list's width once
    // the list has one.
    void setupColumns();
    // Shows each optional column exactly while its setting is on; a column that comes to show
    // is fitted in.
    void toggleVisibleColumnsBasedOnPreferences();
    // Stores the sort column and direction, and the widths of the columns.
    void saveColumns();
    // Narrows the shown columns where they are wider together than the list: the name column
    // first, down to its minimum, then the others by what each has above its own, `keep` last.
    void fitColumnsToWidth(std::optional<Column> keep = std::nullopt);
    // A click on the header of a section: the new sort column and direction, `resortResults` to
    // order the rows by them, and the new state stored. Sections that are no column do nothing.
    void didClickTableColumn(int logicalIndex, const std::function<void()>& resortResults);

private:
    void saveColumnWidths();
    void restoreColumnWidths();

    ResultsTableViewHeader& header;
    // Fitting waits for the header to show with its real width; `pendingKeep` came to show.
    bool fitPending = false;
    std::optional<Column> pendingKeep;
    QMetaObject::Connection resizedByUser;
    QMetaObject::Connection shownOrResized;
};

} // namespace trawler
