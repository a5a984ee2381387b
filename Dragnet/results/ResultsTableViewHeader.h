#pragma once

#include "Dragnet/results/TableHeaderCellWithDot.h"

#include <QHeaderView>
#include <map>
#include <memory>

namespace trawler {

// The column headers of the results list. Each section that has a `TableHeaderCellWithDot` is
// drawn by it (pressed while the mouse holds it down); other sections draw as the style does.
// Clicks only report the section: the list decides what they do to the sort order. A column
// that the user made wider or narrower (dragging an edge, or a double click on it) is reported
// once the mouse lets go.
class ResultsTableViewHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ResultsTableViewHeader(QWidget* parent = nullptr);

    // The cell of a section by its logical index; null when it has none.
    TableHeaderCellWithDot* headerCell(int logicalIndex) const;
    void setHeaderCell(int logicalIndex, std::unique_ptr<TableHeaderCellWithDot> cell);

    // At least as tall as the sort arrow needs to sit in the middle of the header.
    QSize sizeHint() const override;

Q_SIGNALS:
    // The user has changed the width of one or more columns.
    void sectionsResizedByUser();
    // The header came to show, or its width changed: its width is now the list's.
    void shownOrResized();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::map<int, std::unique_ptr<TableHeaderCellWithDot>> cells;
    int pressedSection = -1;
    // A mouse button is down on the header, and a section changed its width meanwhile.
    bool mouseHeld = false;
    bool resizedWhileHeld = false;
};

} // namespace trawler
