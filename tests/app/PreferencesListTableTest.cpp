// The list of the remembered-folders and ignore-list panes: where the selection goes when the
// list is reloaded after a removal.
#include "Dragnet/app/PreferencesListTable.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using trawler::PreferencesListTable;

// An item that is still listed keeps the selection wherever it moves: c goes from row 2 to 1 when
// b is removed. If the item is gone, the row number stays, limited to the last row: with d
// removed, 3 becomes 2. An empty list has no selection, given as -1.
TEST(PreferencesListTable, AfterARemovalTheSelectionLandsOnTheRowThatTookItsPlace)
{
    const QStringList four { "a", "b", "c", "d" };
    const struct {
        const char* what;
        QStringList before;
        int selected;
        QStringList after;
        int selectedAfter;
    } cases[] = {
        { "a middle row", four, 1, { "a", "c", "d" }, 1 },
        { "the first row", four, 0, { "b", "c", "d" }, 0 },
        { "the last row", four, 3, { "a", "b", "c" }, 2 },
        { "the selected row and those after it", four, 2, { "a", "b" }, 1 },
        { "the only row", { "a" }, 0, {}, -1 },
        { "another row, the selected one still listed", four, 2, { "a", "c", "d" }, 1 },
        { "nothing, in another order", four, 1, { "d", "c", "b", "a" }, 2 },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        PreferencesListTable table;
        table.reloadData(each.before);
        table.selectRow(each.selected);
        // Makes sure the starting selection took effect, as the result after reloading would
        // otherwise prove nothing.
        ASSERT_EQ(table.selectedRow(), each.selected);
        table.reloadData(each.after);
        EXPECT_EQ(table.rows(), each.after);
        EXPECT_EQ(table.selectedRow(), each.selectedAfter);
        // The current index, from which the arrow keys move on, must follow the selection. An
        // empty list has no such row to check.
        if (each.selectedAfter >= 0) {
            EXPECT_EQ(table.currentIndex().row(), each.selectedAfter);
        }
    }
}
