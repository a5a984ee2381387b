#include "Dragnet/results/ResultsTableViewHeader.h"

#include <QMouseEvent>
#include <QPainter>

namespace trawler {

ResultsTableViewHeader::ResultsTableViewHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    // The sort arrow is the cells' own; the view's would draw a second one.
    setSortIndicatorShown(false);
    setHighlightSections(false);
}

TableHeaderCellWithDot* ResultsTableViewHeader::headerCell(int logicalIndex) const
{
    const auto found = cells.find(logicalIndex);
    return found == cells.end() ? nullptr : found->second.get();
}

void ResultsTableViewHeader::setHeaderCell(
    int logicalIndex, std::unique_ptr<TableHeaderCellWithDot> cell)
{
    if (cell)
        cells[logicalIndex] = std::move(cell);
    else
        cells.erase(logicalIndex);
    viewport()->update();
}

void ResultsTableViewHeader::paintSection(
    QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const TableHeaderCellWithDot* cell = headerCell(logicalIndex);
    if (!cell) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    if (logicalIndex == pressedSection)
        cell->highlight(*painter, rect, *this);
    else
        cell->drawWithFrame(*painter, rect, *this);
}

void ResultsTableViewHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && sectionsClickable()) {
        pressedSection = logicalIndexAt(event->position().toPoint());
        viewport()->update();
    }
    QHeaderView::mousePressEvent(event);
}

void ResultsTableViewHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressedSection != -1) {
        pressedSection = -1;
        viewport()->update();
    }
    QHeaderView::mouseReleaseEvent(event);
}

} // namespace trawler
