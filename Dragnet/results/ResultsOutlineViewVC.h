#pragma once

#include "Dragnet/results/QWCResultsOutlineView.h"
#include "Dragnet/results/QueryWindowContentControllerInterface.h"
#include "Dragnet/results/ResultsColumnState.h"
#include "Dragnet/results/ResultsContent.h"
#include "Dragnet/store/SearchDataSource.h"
#include "Platform/foundation/NotificationCenter.h"

#include <QItemSelection>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;
class QMenu;

namespace trawler {

class UINode;
class ResultsCellDelegate;
class ResultsListFeed;
class ResultsOutlineDataSource;
class ResultsTableViewHeader;
class ResultsVisibleItemsCheck;

// The results list of a query window: one row per found file or folder, in the order of the
// column the user chose, folder rows expanding into their entries on disk.
//
// Batches of rows arrive from any thread. The list's feed (`ResultsListFeed`) merges each into
// the sorted master list on its serial merge queue (with the rows whose names start with the
// query moved to the top when the settings ask for it); the widget shows the newest display on
// the GUI thread, keeping the selection, the expanded folders and the scroll position. Rows
// whose files have gone leave the list and the results cache. Everything else (selection,
// clicks, keys, copy, drags, the header) happens on the GUI thread.
class ResultsOutlineViewVC : public QWidget {
    Q_OBJECT
public:
    static constexpr QLatin1String highlightedTableColumnIDKey
        = ResultsColumnState::highlightedTableColumnIDKey;
    static constexpr QLatin1String currentColumnReversedKey
        = ResultsColumnState::currentColumnReversedKey;

    explicit ResultsOutlineViewVC(QWidget* parent = nullptr);
    ~ResultsOutlineViewVC() override;

    // Any thread: queues the merge of the rows found for `query`; an empty batch does nothing.
    void addResults(std::vector<std::shared_ptr<UINode>> nodes, const QueryContainerPtr& query);
    // GUI thread, before each search: drops the merges still waiting, waits for the running one
    // and empties the list. Nothing merged before shows again.
    void clear();
    // Queues a new sort of every row by the current column and direction.
    void resortResults();
    // GUI thread: drops the merges still waiting (the user stopped the search); the rows shown
    // stay, and a removal is never lost that way.
    void cancelPendingMerges();
    // GUI thread: the rows of these paths leave the results cache at once and the list as soon
    // as its feed has made the display without them (the merges queued before go first); the
    // list then tells how many of its top-level rows went (`rowsRemoved`).
    void removeItemsFromResultsWithPaths(const std::vector<std::string>& paths);

    // The selected rows, in row order.
    std::vector<std::shared_ptr<UINode>> selections() const;
    // The same rows (what the preview shows).
    std::vector<std::shared_ptr<UINode>> allResultsOutlineViewSelections() const;
    // The row a context menu was opened on, while that menu is open.
    std::shared_ptr<UINode> clickedItem() const;
    // The top-level rows as the list shows them now, in shown order; the reference stays valid
    // and follows every display. GUI thread.
    const DisplayList& displayContent() const;

    // The menu shown on a right click.
    void setContextMenu(QMenu* menu);
    // Key presses in the list go first to `filter` (the window's keys between its areas).
    void watchKeys(QObject* filter);
    bool isListView(const QObject* object) const;
    // The keyboard moves into the list from the field above it: the list takes the focus, on
    // its first row when no row is selected.
    void enterFromAbove();
    // Whether the current row is the first (or there is none): Up leaves the list there.
    bool isOnFirstRow() const;
    // A key pressed elsewhere (in the preview panel) acts on the list as if pressed in it.
    void passKeyPress(const QKeyEvent& key);
    // Edit > Copy while the list has the focus: the relevant rows' paths, one per line.
    Q_INVOKABLE void copy();

    // Column state (see ResultsColumnState).
    Column currentColumn() const { return columnState->currentColumn; }
    bool currentColumnReversed() const { return columnState->currentColumnReversed; }
    void setupColumns();
    void toggleVisibleColumnsBasedOnPreferences();
    void saveColumns();

    // The check of the visible rows, 0.1 s after the last request.
    void scheduleVisibleItemsCheck();
    ResultsVisibleItemsCheck& visibleItems() const { return *visibleItemsCheck; }

    // The query window's content controller; it sets itself here before the list shows.
    WeakContentController delegate;
    QWCResultsOutlineView* resultsOutlineView = nullptr;
    ResultsTableViewHeader* header = nullptr;
    // Where the rows are merged and sorted (tests and benchmarks wait for it).
    ResultsListFeed& feed() const { return *feed_; }

Q_SIGNALS:
    // Found rows (top-level rows) left the list shown: moved to the Trash or gone from disk.
    void rowsRemoved(int count);

private:
    void storeSortSnapshot();
    void displayPending();
    // Shows these top-level rows, keeping the selection (by row, never by place), the expanded
    // folders, the current row and the scroll position, without a pass over them.
    void showRows(DisplayList rows, std::optional<SortState> childrenOrder = std::nullopt);
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    std::vector<int> selectedTopLevelRows() const;
    void preferencesDidChange();

    ResultsOutlineDataSource* model = nullptr;
    ResultsCellDelegate* cells = nullptr;
    std::unique_ptr<ResultsColumnState> columnState;
    ResultsVisibleItemsCheck* visibleItemsCheck = nullptr;
    platform::NotificationCenter::Token preferencesObserver = 0;
    std::unique_ptr<ResultsListFeed> feed_;
    // The order the expanded folders' entries were last sorted in.
    SortState childrenOrder;
    std::vector<std::shared_ptr<UINode>> lastSelectedNodes;
    bool restoringSelection = false;
};

} // namespace trawler
