#pragma once

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace trawler {

// The header of one column of the results list: its own light or dark background, the title in
// the small system font, and at the right end of the sort column's header an arrow that shows the
// direction.
class TableHeaderCellWithDot {
public:
    explicit TableHeaderCellWithDot(QString title = {});

    QString title;
    // This column is the sort column: draw the arrow.
    bool shouldDrawSortIndicator = false;
    // Which arrow: true (the column is sorted descending) draws "TableHeaderCellArrowUp", false
    // "TableHeaderCellArrow". Each header keeps its own while it is not the sort column.
    bool assending = false;

    // The whole header as it normally looks, in `cellFrame` of `view`.
    void drawWithFrame(QPainter& painter, const QRectF& cellFrame, const QWidget& view) const;
    // The whole header while it is pressed: the title in medium weight.
    void highlight(QPainter& painter, const QRectF& cellFrame, const QWidget& view) const;
    // The title and the arrow, in the interior of the header.
    void drawInteriorWithFrame(
        QPainter& painter, const QRectF& frame, const QWidget& view, const QFont& font) const;

    // The palette is a dark one: its window colour is darker than its window text.
    static bool isDark(const QPalette& palette);
    // The sort arrow by name ("TableHeaderCellArrow" points down, "TableHeaderCellArrowUp" up):
    // a template image, only its opacity counts; drawn in the title's colour.
    static QImage arrowImage(const QString& name);
    // The size of the arrow images, before they are drawn one and a half times as large.
    static constexpr QSizeF arrowSize { 8, 5 };
    // The interior: the frame inset by 2 on every side, then moved 2 right and 2 down.
    static QRectF interiorFrame(const QRectF& cellFrame);
    // Where the arrow goes in an interior frame: 20 in from its right end, as far down as the
    // interior starts below the top of the view.
    static QRectF arrowRect(const QRectF& interior);

private:
    void draw(QPainter& painter, const QRectF& cellFrame, const QWidget& view,
        QFont::Weight weight) const;
    void paintBackground(QPainter& painter, const QRectF& cellFrame, const QWidget& view) const;
    void paintBackgroundNormal(QPainter& painter, const QRectF& cellFrame) const;
    void paintBackgroundDark(QPainter& painter, const QRectF& cellFrame, const QWidget& view) const;
};

} // namespace trawler
