#include "Dragnet/results/ResultsOutlineViewVC.h"

#include "Dragnet/core/Logger.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/results/QWCResultsOutlineView.h"
#include "Dragnet/results/ResultsCellDelegate.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/ResultsTableViewHeader.h"
#include "Dragnet/results/ResultsVisibleItemsCheck.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/store/ResultsSQLCache.h"
#include "Platform/desktop/Clipboard.h"
#include "Platform/dispatch/QueuedCall.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QItemSelection>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace trawler {

namespace {

    unsigned pack(SortState state)
    {
        return unsigned(state.column) << 1 | unsigned(state.reversed);
    }

    SortState unpack(unsigned packed) { return { Column(packed >> 1), (packed & 1) != 0 }; }

    bool moveItemsStartingWithQueryToTop()
    {
        const auto defaults = platform::UserDefaults::standard();
        return defaults && defaults->boolForKey(PreferencesKeys::MoveItemsStartingWithQueryToTop);
    }

    QString decoded(const std::string& path)
    {
        return QString::fromUtf8(path.data(), qsizetype(path.size()));
    }

} // namespace

ResultsOutlineViewVC::ResultsOutlineViewVC(QWidget* parent)
    : QWidget(parent)
    , resultsMergeQueue(std::make_unique<platform::SerialQueue>("resultsMergeQueue"))
{
    setObjectName(QStringLiteral("ResultsOutlineViewVC"));
    model = new ResultsOutlineDataSource(this);
    resultsOutlineView = new QWCResultsOutlineView(this);
    resultsOutlineView->setObjectName(QStringLiteral("resultsOutlineView"));
    header = new ResultsTableViewHeader(resultsOutlineView);
    resultsOutlineView->setHeader(header);
    resultsOutlineView->setModel(model);
    cells = new ResultsCellDelegate(resultsOutlineView);
    resultsOutlineView->setItemDelegate(cells);
    resultsOutlineView->windowContentController = &delegate;
    resultsOutlineView->copyAction = [this] { copy(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(resultsOutlineView);

    header->setStretchLastSection(true);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::name), 300);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::modDate), 170);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::created), 170);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::size), 80);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::kind), 130);
    header->resizeSection(ResultsOutlineDataSource::logicalIndex(Column::inside), 130);
    // Its cells hold nothing of their own here: the name cell carries the icon.
    header->setSectionHidden(ResultsOutlineDataSource::logicalIndex(Column::image), true);

    columnState = std::make_unique<ResultsColumnState>(*header);
    model->childrenSortState = [this] { return columnState->sortState(); };
    visibleItemsCheck = new ResultsVisibleItemsCheck(
        *resultsOutlineView, *model,
        [this](const std::vector<std::string>& paths) { removeItemsFromResultsWithPaths(paths); },
        this);
    visibleItemsCheck->kindsChanged = [this] { ++kindEpoch; };

    connect(resultsOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &ResultsOutlineViewVC::selectionChanged);
    connect(resultsOutlineView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && delegate)
            delegate->resultsDoubleClick();
    });
    connect(resultsOutlineView, &QTreeView::expanded, this,
        &ResultsOutlineViewVC::scheduleVisibleItemsCheck);
    connect(resultsOutlineView, &QTreeView::collapsed, model,
        &ResultsOutlineDataSource::unloadChildren);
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
            QMetaObject::invokeMethod(guard.data(), [guard] {
                if (guard)
                    guard->preferencesDidChange();
            });
        });
}

ResultsOutlineViewVC::~ResultsOutlineViewVC()
{
    platform::NotificationCenter::defaultCenter().removeObserver(preferencesObserver);
    // The queue's blocks use this object: none may run once it is gone.
    ++generation;
    resultsMergeQueue->cancelPending();
    resultsMergeQueue->waitUntilIdle();
    resultsMergeQueue.reset();
}

// ---- column state ------------------------------------------------------------------------------

SortState ResultsOutlineViewVC::sortSnapshot() const { return unpack(packedSortState.load()); }

void ResultsOutlineViewVC::storeSortSnapshot() { packedSortState = pack(columnState->sortState()); }

void ResultsOutlineViewVC::setupColumns()
{
    columnState->setupColumns();
    storeSortSnapshot();
    childrenOrder = columnState->sortState();
}

void ResultsOutlineViewVC::toggleVisibleColumnsBasedOnPreferences()
{
    columnState->toggleVisibleColumnsBasedOnPreferences();
}

void ResultsOutlineViewVC::saveColumns() { columnState->saveColumns(); }

void ResultsOutlineViewVC::preferencesDidChange()
{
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
    if (nodes.empty())
        return;
    enqueueMerge(std::move(nodes), query ? query->searchWordStrings : QStringList(), false);
}

void ResultsOutlineViewVC::resortResults() { enqueueMerge({}, std::nullopt, true); }

void ResultsOutlineViewVC::enqueueMerge(
    UINodeList batch, std::optional<QStringList> words, bool sortAll)
{
    // The merge works with the state of the moment it was asked for; it never reads what the GUI
    // thread changes meanwhile.
    const unsigned long queuedGeneration = generation.load();
    const SortState order = sortSnapshot();
    resultsMergeQueue->async([this, batch = std::move(batch), words = std::move(words),
                                 queuedGeneration, order, sortAll]() mutable {
        if (queuedGeneration != generation.load())
            return;
        if (words)
            sortWords = std::move(*words);
        mergeNode(std::move(batch), queuedGeneration, order, sortAll);
    });
}

void ResultsOutlineViewVC::applyPendingRemovals()
{
    std::unordered_set<std::string> removed;
    {
        std::lock_guard guard(pendingLock);
        removed.swap(pendingRemovals);
        contentRemovalEpoch = pendingRemovalEpoch;
    }
    resultsContent.remove(removed);
}

void ResultsOutlineViewVC::mergeNode(
    UINodeList batch, unsigned long mergeGeneration, SortState order, bool sortAll)
{
    if (contentGeneration != mergeGeneration) {
        resultsContent.clear();
        sortWords.clear();
        contentGeneration = mergeGeneration;
    }
    applyPendingRemovals();
    // Kind texts change as rows show; a kind order made before that is sorted again in full.
    const unsigned long kinds = kindEpoch.load();
    if (order.column == Column::kind && kinds != contentKindEpoch)
        sortAll = true;
    contentKindEpoch = kinds;
    const bool toTop
        = order == SortState { Column::name, false } && moveItemsStartingWithQueryToTop();
    resultsContent.merge(std::move(batch), order, toTop, sortAll);

    DisplayStep step;
    step.rows = resultsContent.display();
    step.generation = mergeGeneration;
    step.order = order;
    step.removalEpoch = contentRemovalEpoch;
    postDisplay(std::move(step));
}

void ResultsOutlineViewVC::postDisplay(DisplayStep step)
{
    bool post = false;
    {
        std::lock_guard guard(pendingLock);
        // A display still waiting is replaced: the GUI thread shows only the newest list.
        post = !pendingDisplay;
        pendingDisplay = std::move(step);
    }
    if (post)
        platform::queueCall(this, [this] { displayPending(); });
}

void ResultsOutlineViewVC::displayPending()
{
    std::optional<DisplayStep> step;
    {
        std::lock_guard guard(pendingLock);
        step.swap(pendingDisplay);
    }
    if (step)
        displayNodes(std::move(*step));
}

void ResultsOutlineViewVC::displayNodes(DisplayStep step)
{
    // Made before the last `clear`: rows of a search that is over.
    if (step.generation != generation.load())
        return;
    // Made before the last removal reached the merge queue.
    if (step.removalEpoch < removalEpoch && !removedPaths.empty())
        step.rows = step.rows.without(
            [this](const UINode& node) { return removedPaths.contains(node.path()); });
    std::optional<SortState> resortChildren;
    if (step.order != childrenOrder) {
        resortChildren = step.order;
        childrenOrder = step.order;
    }
    // The day words of the date texts may have changed since the last reload.
    cells->forgetDateTexts();
    showRows(std::move(step.rows), resortChildren);
    scheduleVisibleItemsCheck();
}

void ResultsOutlineViewVC::showRows(DisplayList rows, std::optional<SortState> childrenSortOrder)
{
    QItemSelectionModel* selection = resultsOutlineView->selectionModel();
    std::vector<std::shared_ptr<UINode>> selectedBefore;
    std::vector<int> selectedRowsBefore;
    std::unordered_set<const UINode*> selectedTopLevel;
    for (const QModelIndex& index : selection->selectedRows()) {
        const std::shared_ptr<UINode> node = model->nodeForIndex(index);
        if (!node)
            continue;
        if (!index.parent().isValid()) {
            selectedRowsBefore.push_back(index.row());
            selectedTopLevel.insert(node.get());
        }
        selectedBefore.push_back(node);
    }
    std::sort(selectedRowsBefore.begin(), selectedRowsBefore.end());
    const QModelIndex currentIndex = selection->currentIndex();
    const std::shared_ptr<UINode> current
        = currentIndex.parent().isValid() ? nullptr : model->nodeForIndex(currentIndex);
    const int vertical = resultsOutlineView->verticalScrollBar()->value();
    const int horizontal = resultsOutlineView->horizontalScrollBar()->value();

    restoringSelection = true;
    const ResultsOutlineDataSource::Restore restore = model->setDisplayContent(
        std::move(rows), selectedTopLevel, current.get(), childrenSortOrder);
    for (const QModelIndex& folder : restore.expanded)
        resultsOutlineView->setExpanded(folder, true);
    resultsOutlineView->finishLayout();
    QItemSelection reselect;
    const int lastColumn = model->columnCount() - 1;
    for (const auto& [first, last] : restore.selectedRuns)
        reselect.select(model->index(first, 0), model->index(last, lastColumn));
    if (!reselect.isEmpty())
        selection->select(reselect, QItemSelectionModel::ClearAndSelect);
    if (restore.current.isValid())
        selection->setCurrentIndex(restore.current, QItemSelectionModel::NoUpdate);
    resultsOutlineView->verticalScrollBar()->setValue(vertical);
    resultsOutlineView->horizontalScrollBar()->setValue(horizontal);
    restoringSelection = false;

    // Rows selected inside folders are not selected again; their names show their marks again.
    for (const auto& node : selectedBefore)
        node->isSelected = false;
    lastSelectedNodes.clear();
    std::vector<int> selectedRowsAfter;
    const DisplayList& shown = model->displayList();
    for (const auto& [first, last] : restore.selectedRuns) {
        for (int row = first; row <= last; ++row) {
            selectedRowsAfter.push_back(row);
            const std::shared_ptr<UINode>& node = *shown[std::size_t(row)].owner;
            node->isSelected = true;
            lastSelectedNodes.push_back(node);
        }
    }
    if ((selectedRowsAfter != selectedRowsBefore
            || selectedBefore.size() != lastSelectedNodes.size())
        && delegate)
        delegate->selectionDidChange();
}

void ResultsOutlineViewVC::selectionChanged(
    const QItemSelection& selected, const QItemSelection& deselected)
{
    if (restoringSelection)
        return;
    const auto mark = [this](const QItemSelection& ranges, bool value) {
        for (const QItemSelectionRange& range : ranges)
            for (int row = range.top(); row <= range.bottom(); ++row)
                if (const auto node = model->nodeForIndex(model->index(row, 0, range.parent())))
                    node->isSelected = value;
    };
    mark(deselected, false);
    mark(selected, true);
    lastSelectedNodes = selections();
    if (delegate)
        delegate->selectionDidChange();
}

void ResultsOutlineViewVC::clear()
{
    ++generation;
    resultsMergeQueue->cancelPending();
    resultsMergeQueue->waitUntilIdle();
    std::optional<DisplayStep> unshown;
    {
        std::lock_guard guard(pendingLock);
        pendingRemovals.clear();
        unshown.swap(pendingDisplay);
    }
    removedPaths.clear();
    DisplayList shown = model->displayList();
    showRows(DisplayList());
    // A search's rows are many and slow to free: the merge queue lets go of them, together with
    // its master list (unless a merge of the new search got there first and did so).
    const unsigned long cleared = generation.load();
    resultsMergeQueue->async(
        [this, cleared, shown = std::move(shown), unshown = std::move(unshown)]() mutable {
            if (contentGeneration != cleared) {
                resultsContent.clear();
                sortWords.clear();
                contentGeneration = cleared;
            }
            shown = DisplayList();
            unshown.reset();
        });
}

void ResultsOutlineViewVC::removeItemsFromResultsWithPaths(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    ++removalEpoch;
    removedPaths.insert(paths.begin(), paths.end());
    {
        std::lock_guard guard(pendingLock);
        pendingRemovals.insert(paths.begin(), paths.end());
        pendingRemovalEpoch = removalEpoch;
    }
    const std::unordered_set<std::string> removed(paths.begin(), paths.end());
    DisplayList kept = model->displayList().without(
        [&](const UINode& node) { return removed.contains(node.path()); });
    const std::size_t removedRows = model->displayList().size() - kept.size();
    if (removedRows > 0)
        showRows(std::move(kept));
    // The master list follows in queue order; were this cancelled, the next merge applies it.
    resultsMergeQueue->async([this] { applyPendingRemovals(); });
    ResultsSQLCache::shared()->removeMissingFiles(paths);
    if (removedRows > 0)
        Q_EMIT rowsRemoved(static_cast<int>(removedRows));
}

// ---- selection and commands --------------------------------------------------------------------

std::vector<std::shared_ptr<UINode>> ResultsOutlineViewVC::selections() const
{
    // Row order: the order of the view's rows, folders' entries under their folder.
    QModelIndexList selected = resultsOutlineView->selectionModel()->selectedRows();
    std::vector<std::shared_ptr<UINode>> nodes;
    if (selected.size() > 1) {
        std::vector<std::pair<std::vector<int>, QModelIndex>> keyed;
        keyed.reserve(std::size_t(selected.size()));
        for (const QModelIndex& index : selected) {
            std::vector<int> path;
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

void ResultsOutlineViewVC::copy()
{
    Logger::LogFunc();
    std::vector<std::shared_ptr<UINode>> rows = selections();
    const std::shared_ptr<UINode> clicked = clickedItem();
    if (clicked && std::find(rows.begin(), rows.end(), clicked) == rows.end())
        rows = { clicked };
    QStringList text;
    std::vector<std::string> paths;
    for (const auto& node : rows) {
        text.append(decoded(node->path()));
        paths.push_back(node->path());
    }
    // File managers paste the items themselves; text fields take the paths.
    platform::clipboard()->setMimeData(platform::copiedFiles(paths, text.join(QLatin1Char('\n'))));
}

} // namespace trawler
