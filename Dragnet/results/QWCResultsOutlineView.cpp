#include "Dragnet/results/QWCResultsOutlineView.h"

#include "Dragnet/results/DesktopKeys.h"
#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/UINode.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace trawler {

QWCResultsOutlineView::QWCResultsOutlineView(QWidget* parent)
    : QTreeView(parent)
{
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    // A double click opens the item, as Return does; folders expand by their triangle.
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setSortingEnabled(false);
}

std::vector<QModelIndex> QWCResultsOutlineView::visibleRowIndexes() const
{
    std::vector<QModelIndex> rows;
    const int bottom = viewport()->height();
    for (QModelIndex index = indexAt(QPoint(0, 0)).siblingAtColumn(0); index.isValid();
         index = indexBelow(index)) {
        if (visualRect(index).top() >= bottom)
            break;
        rows.push_back(index);
    }
    return rows;
}

void QWCResultsOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (isKeyboardMenuKey(*event)) {
        const QPoint middle = viewport()->rect().center();
        QContextMenuEvent menuEvent(
            QContextMenuEvent::Keyboard, middle, viewport()->mapToGlobal(middle));
        contextMenuEvent(&menuEvent);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy) && copyAction) {
        copy();
        event->accept();
        return;
    }
    const bool commandModifiers
        = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Space && !commandModifiers) {
        // The item view would also add the current row to the selection, so that the preview
        // showed a row the user had not selected; a space still goes on a name being typed.
        keyboardSearch(event->text());
    } else {
        QTreeView::keyPressEvent(event);
    }
    const QString text = event->text();
    if (text.isEmpty())
        return;
    QueryWindowContentControllerInterface* controller
        = windowContentController ? windowContentController->get() : nullptr;
    if (!controller)
        return;
    if (text.front() == QLatin1Char(' ') && !commandModifiers) {
        controller->showQuickLookPanel();
        event->accept();
    } else if (event->key() == Qt::Key_Return && !commandModifiers) {
        // The view has already handled Return (it emits `activated`, which nobody connects, so
        // the items open once).
        controller->resultsDoubleClick();
        event->accept();
    }
}

ResultsOutlineDataSource* QWCResultsOutlineView::results() const
{
    return qobject_cast<ResultsOutlineDataSource*>(model());
}

void QWCResultsOutlineView::keyboardSearch(const QString& search)
{
    ResultsOutlineDataSource* rows = results();
    if (!rows) {
        QTreeView::keyboardSearch(search);
        return;
    }
    const bool goesOn = !search.isEmpty() && typedAt.isValid()
        && typedAt.elapsed() <= QApplication::keyboardInputInterval();
    typedAt.start();
    typed = goesOn ? typed + search : search;
    if (typed.isEmpty() || rows->displayList().size() == 0)
        return;
    // The same letter typed again steps through the rows that start with it.
    const bool sameKey = typed.size() > 1 && typed.count(typed.back()) == typed.size();
    const QString wanted = sameKey ? QString(typed.front()) : typed;
    // The rows are selected whole: the name is looked for whichever cell was clicked last.
    const int nameColumn = ResultsOutlineDataSource::logicalIndex(Column::name);
    QModelIndex start = currentIndex().siblingAtColumn(nameColumn);
    if (!start.isValid())
        start = rows->index(0, nameColumn);
    else if (!goesOn || sameKey)
        start = indexBelow(start);
    const QModelIndex found = rowStartingWith(wanted, start);
    if (found.isValid())
        setCurrentIndex(found);
}

QModelIndex QWCResultsOutlineView::rowStartingWith(const QString& text, const QModelIndex& start)
{
    ResultsOutlineDataSource* rows = results();
    const int nameColumn = ResultsOutlineDataSource::logicalIndex(Column::name);
    const auto matches = [&](const QModelIndex& index) {
        const std::shared_ptr<UINode> node = rows->nodeForIndex(index);
        return node && node->displayName().startsWith(text, Qt::CaseInsensitive);
    };
    // The rows the view shows, from the start down; then the top-level rows not handed out
    // yet; then the shown rows again from the top.
    executeDelayedItemsLayout();
    for (QModelIndex row = start; row.isValid(); row = indexBelow(row))
        if (matches(row))
            return row;
    const DisplayList& list = rows->displayList();
    for (std::size_t row = std::size_t(rows->fetchedRowCount()); row < list.size(); ++row) {
        if (!list[row].node().displayName().startsWith(text, Qt::CaseInsensitive))
            continue;
        rows->fetchTopLevelRowsThrough(int(row));
        executeDelayedItemsLayout();
        return rows->index(int(row), nameColumn);
    }
    for (QModelIndex row = rows->index(0, nameColumn); row.isValid() && row != start;
         row = indexBelow(row))
        if (matches(row))
            return row;
    return {};
}

void QWCResultsOutlineView::selectAll()
{
    if (ResultsOutlineDataSource* rows = results())
        rows->fetchAllTopLevelRows();
    QTreeView::selectAll();
}

QModelIndex QWCResultsOutlineView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    ResultsOutlineDataSource* rows = results();
    if (action == MoveEnd && rows)
        rows->fetchAllTopLevelRows();
    return QTreeView::moveCursor(action, modifiers);
}

void QWCResultsOutlineView::verticalScrollbarValueChanged(int value)
{
    QTreeView::verticalScrollbarValueChanged(value);
    ResultsOutlineDataSource* rows = results();
    const QScrollBar* bar = verticalScrollBar();
    if (rows && rows->hasUnfetchedTopLevelRows() && value >= bar->maximum() - bar->pageStep())
        rows->fetchMoreTopLevelRows();
}

void QWCResultsOutlineView::mousePressEvent(QMouseEvent* event)
{
    // A right click does not change the selection: the context menu acts on the clicked row.
    if (event->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void QWCResultsOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        const auto* results = qobject_cast<const ResultsOutlineDataSource*>(model());
        clickedItem_ = results ? results->nodeForIndex(indexAt(event->pos())) : nullptr;
    } else {
        // The Menu key and Shift+F10 put the event on the current row, which a Control-click may
        // have left unselected: the menu acts on the selection, so it opens beside it.
        clickedItem_.reset();
        if (const std::optional<QPoint> besideSelection = selectionMenuPosition())
            at = *besideSelection;
    }
    viewport()->update();
    if (contextMenu)
        contextMenu->exec(at);
    clickedItem_.reset();
    viewport()->update();
    event->accept();
}

std::optional<QPoint> QWCResultsOutlineView::selectionMenuPosition() const
{
    QModelIndexList selected
        = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    std::sort(selected.begin(), selected.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    const QRect shown = viewport()->rect();
    for (const QModelIndex& index : selected) {
        const QRect cell = visualRect(index);
        if (cell.isValid() && shown.intersects(cell))
            return viewport()->mapToGlobal(QPoint(cell.left() + cell.width() / 2, cell.bottom()));
    }
    return std::nullopt;
}

void QWCResultsOutlineView::drawRow(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    if (!clickedItem_)
        return;
    const auto* results = qobject_cast<const ResultsOutlineDataSource*>(model());
    if (!results || results->nodeForIndex(index) != clickedItem_)
        return;
    // The row the open menu acts on, outlined as file managers do, whether selected or not.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen outline(option.palette.color(QPalette::Active, QPalette::Highlight));
    outline.setWidth(2);
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
}

void QWCResultsOutlineView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    Q_EMIT boundsChanged();
}

void QWCResultsOutlineView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    Q_EMIT boundsChanged();
}

} // namespace trawler
