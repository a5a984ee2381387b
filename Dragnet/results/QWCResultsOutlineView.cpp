#include "Dragnet/results/QWCResultsOutlineView.h"

#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/UINode.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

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
    const auto* results = qobject_cast<const ResultsOutlineDataSource*>(model());
    clickedItem_ = results ? results->nodeForIndex(indexAt(event->pos())) : nullptr;
    if (contextMenu)
        contextMenu->exec(event->globalPos());
    clickedItem_.reset();
    event->accept();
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
