#include "Dragnet/results/ResultsTableViewHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace trawler {

ResultsTableViewHeader::ResultsTableViewHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    // The sort arrow is the cells' own; the view's would draw a second one.
    setSortIndicatorShown(false);
    setHighlightSections(false);
    connect(this, &QHeaderView::sectionResized, this, [this] {
        if (mouseHeld)
            resizedWhileHeld = true;
    });
}

QSize ResultsTableViewHeader::sizeHint() const
{
    QSize hint = QHeaderView::sizeHint();
    // The arrow stands a fixed distance below the top; the header grows until it is centred, as
    // the title is. A header only as tall as its small font has the arrow sit on its bottom line.
    const QRectF arrow = TableHeaderCellWithDot::arrowRect(
        TableHeaderCellWithDot::interiorFrame(QRectF(0, 0, 100, hint.height())));
    hint.setHeight(std::max(hint.height(), int(std::ceil(2 * arrow.center().y()))));
    return hint;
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
    mouseHeld = true;
    resizedWhileHeld = false;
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
    mouseHeld = false;
    if (resizedWhileHeld) {
        resizedWhileHeld = false;
        Q_EMIT sectionsResizedByUser();
    }
}

void ResultsTableViewHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on a section's edge fits the section to its contents.
    mouseHeld = true;
    QHeaderView::mouseDoubleClickEvent(event);
}

void ResultsTableViewHeader::resizeEvent(QResizeEvent* event)
{
    QHeaderView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        Q_EMIT shownOrResized();
}

void ResultsTableViewHeader::showEvent(QShowEvent* event)
{
    QHeaderView::showEvent(event);
    Q_EMIT shownOrResized();
}

} // namespace trawler
