/*
 * Wires a tree view, its model, header, cell drawing and column state to a feed that merges and
 * sorts rows elsewhere, and passes the user's actions on. New rows, sort changes and removals of
 * top-level rows go to the feed; when it signals a display, displayPending takes it and showRows
 * puts it into the model. The selection is kept as marks on the nodes plus a remembered list, and
 * restoringSelection holds back the selection signal while the model swaps its rows. The sort
 * state has to be handed to the feed before a resort is asked for, because the feed sorts by the
 * state it was last given.
 */
#include "Dragnet/results/ResultsOutlineViewVC.h"

#include "Dragnet/core/Logger.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/results/QWCResultsOutlineView.h"
#include "Dragnet/results/ResultsCellDelegate.h"
#include "Dragnet/results/ResultsListFeed.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/ResultsTableViewHeader.h"
#include "Dragnet/results/ResultsVisibleItemsCheck.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/store/ResultsSQLCache.h"
#include "Platform/desktop/Clipboard.h"
#include "Platform/dispatch/QueuedCall.h"

#include <QApplication>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

namespace trawler {

namespace {

    // The length is passed along, so the path is not measured by a terminating zero. Bytes that
    // are not valid UTF-8 become replacement characters, so the result suits text and not opening
    // the file.
    QString decoded(const std::string& path)
    {
        return QString::fromUtf8(path.data(), qsizetype(path.size()));
    }

} // namespace

ResultsOutlineViewVC::ResultsOutlineViewVC(QWidget* parent)
    : QWidget(parent)
    , feed_(std::make_unique<ResultsListFeed>())
{
    // The order of the steps below matters: the header and model go into the view first, since
    // column widths, column state and the selection model all depend on them.
    setObjectName(QStringLiteral("ResultsOutlineViewVC"));
    model = new ResultsOutlineDataSource(this);
    resultsOutlineView = new QWCResultsOutlineView(this);
    resultsOutlineView->setObjectName(QStringLiteral("resultsOutlineView"));
    header = new ResultsTableViewHeader(resultsOutlineView);
    resultsOutlineView->setHeader(header);
    resultsOutlineView->setModel(model);
    cells = new ResultsCellDelegate(resultsOutlineView);
    resultsOutlineView->setItemDelegate(cells);
    // The view gets the address of the member and not its present value, so a controller assigned
    // to `delegate` later is seen there too.
    resultsOutlineView->windowContentController = &delegate;
    resultsOutlineView->copyAction = [this] { copy(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(resultsOutlineView);

    header->setStretchLastSection(true);
    // Sections exist only once the header has the model, and their numbers come from the model's
    // column order, so the widths are set by logical index and hold wherever the user drags a
    // column.
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::name), 300);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::modDate), 170);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::created), 170);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::size), 80);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::kind), 130);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::inside), 130);
    // Its cells hold nothing of their own here: the name cell carries the icon.
    header->setSectionHidden(ResultsOutlineDataSource::logicalIndex(Column::image), true);

    columnState = std::make_unique<ResultsColumnState>(*header);
    // Asked anew at each expansion, so a folder opened after a header click lists its entries in
    // the order chosen by then.
    model->childrenSortState = [this] { return columnState->sortState(); };
    visibleItemsCheck = new ResultsVisibleItemsCheck(
        *resultsOutlineView, *model,
        [this](const std::vector<std::string>& paths) { removeItemsFromResultsWithPaths(paths); },
        this);
    visibleItemsCheck->kindsChanged = [feed = feed_.get()] { feed->kindsChanged(); };
    connect(
        feed_.get(), &ResultsListFeed::displayReady, this, &ResultsOutlineViewVC::displayPending);
    connect(feed_.get(), &ResultsListFeed::rowsRemoved, this, &ResultsOutlineViewVC::rowsRemoved);

    // Setting a model gives the view a new selection model, so this connection has to come after
    // setModel; made earlier, it would listen to the one replaced.
    connect(resultsOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &ResultsOutlineViewVC::selectionChanged);
    connect(resultsOutlineView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && delegate)
            delegate->resultsDoubleClick();
    });
    // Expanding brings rows into view that no check has covered yet.
    connect(resultsOutlineView, &QTreeView::expanded, this,
        &ResultsOutlineViewVC::scheduleVisibleItemsCheck);
    // The model drops the entries on collapse, so opening the folder again lists it afresh from
    // disk.
    connect(resultsOutlineView, &QTreeView::collapsed, model,
        &ResultsOutlineDataSource::unloadChildren);
    // The column state decides what the click means and runs the callback for a changed order. The
    // snapshot goes to the feed before the resort, which would otherwise sort by the previous
    // column.
    connect(header, &QHeaderView::sectionClicked, this, [this](int logicalIndex) {
        columnState->didClickTableColumn(logicalIndex, [this] {
            storeSortSnapshot();
            resortResults();
        });
    });

    setupColumns();
    visibleItemsCheck->setupVisibleItemsCheck();
    preferencesObserver = platform::NotificationCenter::defaultCenter().addObserver(
        PreferencesKeys::PreferencesDidChangeNotification,
        [guard = QPointer(this)](const platform::Notification&) {
            // The settings window posts it on the GUI thread: the columns change inside the post.
            platform::callOnThreadOf(guard.data(), [guard] {
                // The widget may be destroyed between the notification and this call, so the guard
                // is tested here, at the moment of use.
                if (guard)
                    guard->preferencesDidChange();
            });
        });
}

ResultsOutlineViewVC::~ResultsOutlineViewVC()
{
    // Unregistered before any member goes, so that no later notification finds a half-destroyed
    // widget.
    platform::NotificationCenter::defaultCenter().removeObserver(preferencesObserver);
    // First, so that no merge runs while the widget goes.
    feed_.reset();
}

// ---- column state ------------------------------------------------------------------------------

void ResultsOutlineViewVC::storeSortSnapshot() { feed_->setSortState(columnState->sortState()); }

void ResultsOutlineViewVC::setupColumns()
{
    columnState->setupColumns();
    storeSortSnapshot();
    // The starting order counts as already applied, so a first display in that same order does not
    // sort folder entries again.
    childrenOrder = columnState->sortState();
}

void ResultsOutlineViewVC::toggleVisibleColumnsBasedOnPreferences()
{
    columnState->toggleVisibleColumnsBasedOnPreferences();
}

void ResultsOutlineViewVC::saveColumns() { columnState->saveColumns(); }

void ResultsOutlineViewVC::preferencesDidChange()
{
    // A resort follows even if no column changed, because settings also decide whether rows whose
    // names start with the query move to the top.
    toggleVisibleColumnsBasedOnPreferences();
    resortResults();
}

void ResultsOutlineViewVC::scheduleVisibleItemsCheck()
{
    visibleItemsCheck->scheduleVisibleItemsCheck();
}

// ---- the flow of results -----------------------------------------------------------------------

void ResultsOutlineViewVC::addResults(
    std::vector<std::shared_ptr<UINode>> nodes, const QueryContainerPtr& query)
{
    // A null query gives an empty word list. This can run off the GUI thread, so it must touch
    // nothing but the feed.
    feed_->addResults(std::move(nodes), query ? query->searchWordStrings : QStringList());
}

void ResultsOutlineViewVC::resortResults() { feed_->resort(); }

void ResultsOutlineViewVC::cancelPendingMerges() { feed_->cancelPending(); }

void ResultsOutlineViewVC::displayPending()
{
    // Taking the display removes it from the feed, so a signal that finds none waiting leaves the
    // list as it is.
    std::optional<ResultsListFeed::Display> display = feed_->takeDisplay();
    if (!display)
        return;
    // The order compared is the one the display was made with, not the header's present one, so
    // folder entries change order together with the top-level rows. If both were sorted by name,
    // the value stays empty and the entries are left alone; a display sorted by size sets it and
    // becomes the new childrenOrder.
    std::optional<SortState> resortChildren;
    if (display->order != childrenOrder) {
        resortChildren = display->order;
        childrenOrder = display->order;
    }
    // The day words of the date texts may have changed since the last reload.
    cells->forgetDateTexts();
    showRows(std::move(display->rows), resortChildren);
    scheduleVisibleItemsCheck();
}

void ResultsOutlineViewVC::showRows(DisplayList rows, std::optional<SortState> childrenSortOrder)
{
    // The model moves the selection, the open folders and the current row with their rows, and
    // the view keeps its scroll position; the window hears of the selection when its rows moved
    // or it changed.
    const std::vector<int> rowsBefore = selectedTopLevelRows();
    // While the model moves its indexes the view may report selection changes; selectionChanged
    // ignores them, so the controller hears at most once, after the layout is finished.
    restoringSelection = true;
    model->setDisplayContent(std::move(rows), childrenSortOrder);
    // Laid out now, as many rows as were handed out: what is expanded next loads at once.
    resultsOutlineView->finishLayout();
    restoringSelection = false;
    std::vector<std::shared_ptr<UINode>> selected = selections();
    // Both the nodes and their places must match to stay silent. If the selected row 5 is pushed
    // to row 7 by two rows merged in above it, the node is the same but the rows differ, and the
    // controller is told.
    if (selected == lastSelectedNodes && selectedTopLevelRows() == rowsBefore)
        return;
    // Old marks are cleared before new ones are set, so a node in both lists ends up marked. Nodes
    // that left the model can still be unmarked, because lastSelectedNodes owns them.
    for (const auto& node : lastSelectedNodes)
        node->isSelected = false;
    for (const auto& node : selected)
        node->isSelected = true;
    lastSelectedNodes = std::move(selected);
    if (delegate)
        delegate->selectionDidChange();
}

// Works on selection ranges without resolving nodes, and leaves out ranges inside folders.
std::vector<int> ResultsOutlineViewVC::selectedTopLevelRows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : resultsOutlineView->selectionModel()->selection())
        if (!range.parent().isValid())
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.push_back(row);
    // Ranges come in no fixed order and may share rows: ranges 4 to 5, 2 and 4 give 4, 5, 2, 4,
    // which become 2, 4, 5. Sorting comes first since unique drops only neighbouring repeats.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ResultsOutlineViewVC::selectionChanged(
    const QItemSelection& selected, const QItemSelection& deselected)
{
    if (restoringSelection)
        return;
    // Walks only the ranges that changed. The row is looked up under the range's own parent, so
    // entries inside folders are marked as well as top-level rows.
    const auto mark = [this](const QItemSelection& ranges, bool value) {
        for (const QItemSelectionRange& range : ranges)
            for (int row = range.top(); row <= range.bottom(); ++row)
                if (const auto node = model->nodeForIndex(model->index(row, 0, range.parent())))
                    node->isSelected = value;
    };
    // Deselected first, so a row reported in both selections ends up marked.
    mark(deselected, false);
    mark(selected, true);
    // Kept up to date here too, since showRows compares against it and clears the marks of its
    // nodes.
    lastSelectedNodes = selections();
    if (delegate)
        delegate->selectionDidChange();
}

void ResultsOutlineViewVC::clear()
{
    // A copy, because displayList returns a reference to the very list the next call replaces. It
    // also keeps the rows alive until the feed takes them.
    DisplayList shown = model->displayList();
    showRows(DisplayList());
    // A new list starts at its top.
    resultsOutlineView->verticalScrollBar()->setValue(0);
    resultsOutlineView->horizontalScrollBar()->setValue(0);
    // A search's rows are many and slow to free: the feed lets go of them on its queue.
    feed_->clear(std::move(shown));
}

void ResultsOutlineViewVC::removeItemsFromResultsWithPaths(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    // The feed drops the rows and makes the display without them off the GUI thread, which
    // then only shows it: with a large list, going through every row here would stall the window.
    feed_->remove(paths);
    // Entries of open folders are few, and the feed knows nothing of them.
    model->removeEntries(std::unordered_set<std::string>(paths.begin(), paths.end()));
    ResultsSQLCache::shared()->removeMissingFiles(paths);
}

// ---- selection and commands --------------------------------------------------------------------

std::vector<std::shared_ptr<UINode>> ResultsOutlineViewVC::selections() const
{
    // Row order: the order of the view's rows, folders' entries under their folder.
    QModelIndexList selected = resultsOutlineView->selectionModel()->selectedRows();
    std::vector<std::shared_ptr<UINode>> nodes;
    // The selection model promises no row order, so two or more rows are sorted by their place in
    // the tree.
    if (selected.size() > 1) {
        std::vector<std::pair<std::vector<int>, QModelIndex>> keyed;
        keyed.reserve(std::size_t(selected.size()));
        for (const QModelIndex& index : selected) {
            std::vector<int> path;
            // Climbing from the row to the root and inserting at the front puts the top-level row
            // first. A folder at row 2 has the key {2}, its first entry {2, 0} and the next
            // top-level row {3}; compared element by element they sort in just that order, the
            // folder before its entries.
            for (QModelIndex up = index; up.isValid(); up = up.parent())
                path.insert(path.begin(), up.row());
            keyed.emplace_back(std::move(path), index);
        }
        std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t at = 0; at < keyed.size(); ++at)
            selected[qsizetype(at)] = keyed[at].second;
    }
    nodes.reserve(std::size_t(selected.size()));
    for (const QModelIndex& index : selected)
        if (auto node = model->nodeForIndex(index))
            nodes.push_back(std::move(node));
    return nodes;
}

std::vector<std::shared_ptr<UINode>> ResultsOutlineViewVC::allResultsOutlineViewSelections() const
{
    return selections();
}

std::shared_ptr<UINode> ResultsOutlineViewVC::clickedItem() const
{
    return resultsOutlineView->clickedItem();
}

const DisplayList& ResultsOutlineViewVC::displayContent() const { return model->displayList(); }

void ResultsOutlineViewVC::setContextMenu(QMenu* menu) { resultsOutlineView->contextMenu = menu; }

void ResultsOutlineViewVC::watchKeys(QObject* filter)
{
    resultsOutlineView->installEventFilter(filter);
}

bool ResultsOutlineViewVC::isListView(const QObject* object) const
{
    // The null test keeps a null object from matching a view pointer that is itself still null.
    return object && object == resultsOutlineView;
}

void ResultsOutlineViewVC::enterFromAbove()
{
    resultsOutlineView->setFocus(Qt::TabFocusReason);
    const QModelIndex first = resultsOutlineView->model()->index(0, 0);
    // An empty list gives an invalid index and just takes the focus. An existing selection is left
    // as it was.
    if (first.isValid() && !resultsOutlineView->selectionModel()->hasSelection())
        resultsOutlineView->selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool ResultsOutlineViewVC::isOnFirstRow() const
{
    const QModelIndex current = resultsOutlineView->currentIndex();
    // Asks the view for the row drawn above and not for row number 0, so the first entry of an
    // open folder, also row 0 under its parent, does not count as the first row.
    return !current.isValid() || !resultsOutlineView->indexAbove(current).isValid();
}

void ResultsOutlineViewVC::passKeyPress(const QKeyEvent& key)
{
    // A fresh event is built because the given one is const. sendEvent delivers it before
    // returning, so it can live on the stack, and event filters installed on the list see it as
    // well.
    QKeyEvent passed(
        QEvent::KeyPress, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(), key.count());
    QCoreApplication::sendEvent(resultsOutlineView, &passed);
}

void ResultsOutlineViewVC::copy()
{
    Logger::LogFunc();
    std::vector<std::shared_ptr<UINode>> rows = selections();
    const std::shared_ptr<UINode> clicked = clickedItem();
    // A context menu opened outside the selection acts on its own row. With A and B selected, a
    // menu on C copies C alone, while a menu on A copies both.
    if (clicked && std::find(rows.begin(), rows.end(), clicked) == rows.end())
        rows = { clicked };
    QStringList text;
    std::vector<std::string> paths;
    for (const auto& node : rows) {
        // The text gets the decoded path, but the file items keep the original bytes, so a name
        // that is not valid UTF-8 is not altered there.
        text.append(decoded(node->path()));
        paths.push_back(node->path());
    }
    // File managers paste the items themselves; text fields take the paths.
    platform::clipboard()->setMimeData(platform::copiedFiles(paths, text.join(QLatin1Char('\n'))));
}

} // namespace trawler
