/*
 * Turns the delegate's tree into a flat list of equal-height rows and paints the rows that an
 * update touches. A rebuild asks the delegate for one level at a time, gives each row its
 * rectangles and then sets the widget's height. Painting picks rows from that list by rectangle
 * and works on copies, as a call to the delegate may replace the list meanwhile. Highlight and hit
 * rectangles are asked for on first use and stay in the row's geometry until the next rebuild. The
 * enclosing scroll area is found through the parent widgets, and its bars are connected anew when
 * the parent changes.
 */
#include "Dragnet/results/ListView.h"

#include "Dragnet/core/Logger.h"
#include "Dragnet/results/ListViewDelegate.h"
#include "Platform/Services.h"
#include "Platform/dispatch/RepeatingTimer.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace trawler {

namespace {

    // The triangles are ours, painted once per view at twice their size for sharp high-density
    // screens. The closed one is taller and the open one wider than the triangle's 10 x 10 frame:
    // drawn 2 above and 3 left of that frame, both come out centred on it.
    QImage paintArrow(bool pointsDown, const QColor& color)
    {
        const qreal scale = 2;
        const QSizeF size = pointsDown ? QSizeF(16, 10) : QSizeF(10, 14);
        QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // With the ratio set before the painter starts, the path below is given in logical units
        // and fills twice as many pixels.
        image.setDevicePixelRatio(scale);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath path;
        if (pointsDown) {
            path.moveTo(4, 2);
            path.lineTo(12, 2);
            path.lineTo(8, 9);
        } else {
            path.moveTo(2, 3);
            path.lineTo(9, 7);
            path.lineTo(2, 11);
        }
        path.closeSubpath();
        painter.drawPath(path);
        return image;
    }

    void drawImage(QPainter& painter, const QImage& image, const QRectF& rect)
    {
        painter.drawImage(rect, image);
    }

    // Over an opaque background, drawing with the exclusive-or operation blacks out the pixels
    // under the image; its shape in black does the same on any background. The image at half
    // opacity then comes out darkened.
    void drawImageDarkened(QPainter& painter, const QImage& image, const QRectF& rect)
    {
        QImage shape = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter shapePainter(&shape);
            // SourceIn keeps the alpha already in the picture and replaces its colour, which
            // leaves a black silhouette with the same soft edges.
            shapePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            shapePainter.fillRect(QRectF(QPointF(), shape.deviceIndependentSize()), Qt::black);
        }
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(rect, shape);
        painter.setOpacity(0.5);
        painter.drawImage(rect, image);
        painter.restore();
    }

} // namespace

ListView::Geometry::Geometry(const ListView& lv, const Item&, qsizetype rowNumber, int level)
{
    // Row 3 on level 2 with a height of 20 starts at y = 60; its triangle frame is at (10, 65) and
    // its draw area begins at x = 2 * 15 + 23 = 53. The areas are shifted, not narrowed, so they
    // run past the view's right edge by the same amount.
    const qreal h = lv.rowHeight;
    const qreal y = qreal(rowNumber) * h;
    const qreal w = lv.width();
    rowRect = QRectF(0, y, w, h);
    levelOffsetRowRect = rowRect.translated(15 * level, 0);
    disclosureTriangleOffset = rowRect.translated(8, 0);
    disclosureTriangleFrame
        = QRectF(disclosureTriangleOffset.topLeft() + QPointF(2, 5), QSizeF(10, 10));
    delegateDrawArea = levelOffsetRowRect.translated(23, 0);
}

ListView::ListView(QWidget* parent)
    : QWidget(parent)
    , systemLog(Logger::systemEnvironment().systemLog)
{
    lastKeyPressTime = platform::services().clock->wallTime();
    setup();
}

// Defined where RepeatingTimer is a complete type, which the unique_ptr member needs to delete it.
ListView::~ListView() = default;

void ListView::setup()
{
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    observeScrollArea();
}

bool ListView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // Placing the view in a scroll area reparents it to the viewport, usually after the
        // constructor has looked for an area and found none.
        observeScrollArea();
        break;
    case QEvent::Hide:
        // A hidden view gets no release of the button: a band's autoscroll would run on forever.
        stopExpandSelectionTimer();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // The triangles take the palette's text colour: paint them again for the new one.
        artRightArrow.reset();
        artDownArrow.reset();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

QScrollArea* ListView::enclosingScrollArea() const
{
    QWidget* viewport = parentWidget();
    auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    // Being a grandchild of a scroll area is not enough: the parent has to be the area's viewport,
    // or the view does not scroll with it.
    return area && area->viewport() == viewport ? area : nullptr;
}

void ListView::logNoDelegate()
{
    systemLog(QStringLiteral("ListView: You must provide a delegate!"));
}

void ListView::observeScrollArea()
{
    // The old connections go first, so a moved view stops hearing its former area and a repeated
    // call does not report each scroll twice.
    for (const QMetaObject::Connection& connection : std::as_const(scrollConnections))
        disconnect(connection);
    scrollConnections.clear();
    // Only this view's own scroll area: other lists scrolling are none of its delegate's concern.
    QScrollArea* area = enclosingScrollArea();
    if (!area)
        return;
    for (QScrollBar* bar : { area->verticalScrollBar(), area->horizontalScrollBar() }) {
        if (bar)
            scrollConnections.append(connect(
                bar, &QScrollBar::valueChanged, this, [this] { didEndLiveScrollNotification(); }));
    }
}

void ListView::didEndLiveScrollNotification()
{
    if (delegate)
        delegate->listViewDidScroll(*this);
}

void ListView::rebuildCaches()
{
    // Built aside and moved in at the end, so the delegate still finds the previous rows complete
    // if it looks at the view while answering. The selection is not touched, and may then hold
    // items that have no row.
    QList<RowDetails> rows;
    if (delegate) {
        qsizetype rowNumber = 0;
        childrenFlat(rows, 0, rowNumber, nullptr, delegate->numberOfRootItems(*this));
    } else {
        logNoDelegate();
    }
    rowDetails = std::move(rows);

    const qreal total = qreal(rowDetails.size()) * rowHeight;
    QScrollArea* area = enclosingScrollArea();
    const qreal scrollHeight = area ? area->height() : 0;
    const qreal height = scrollHeight > total ? scrollHeight - 20 : total;
    // Rounded up so that a fractional row height does not cut the last row: 3 rows of 20.5 make
    // 61.5, hence 62.
    resize(width(), int(std::ceil(height)));
}

void ListView::childrenFlat(
    QList<RowDetails>& rows, int level, qsizetype& rowNumber, const Object& parent, qsizetype count)
{
    // A negative count from the delegate means no children.
    for (qsizetype i = 0; i < count; ++i) {
        // Depth first: a container's row is added before its children's. The row number is shared
        // by reference through the recursion, so it equals the row's index in the list: an open A
        // with two children followed by B gives A 0, the children 1 and 2, and B 3.
        const ItemDetails details = delegate->detailsForItem(*this, i, parent);
        const bool expanded = details.isContainer && details.isExpanded;
        RowDetails row;
        row.rowNumber = rowNumber;
        row.item = Item { parent, i };
        row.indentationLevel = level;
        row.isContainer = details.isContainer;
        row.isExpanded = expanded;
        // A new geometry also starts with empty rectangle caches, so the delegate is asked again
        // after a rebuild.
        row.frames = std::make_shared<Geometry>(*this, row.item, rowNumber, level);
        row.key = details.key;
        rows.append(std::move(row));
        ++rowNumber;
        if (expanded)
            childrenFlat(
                rows, level + 1, rowNumber, details.parentContainer, details.numberOfChildren);
    }
}

std::optional<qsizetype> ListView::indexOfItemInRowDetails(const Item& item) const
{
    // Searches from the top; an item whose row has gone, for instance because its container was
    // closed, gives none.
    for (qsizetype i = 0; i < rowDetails.size(); ++i) {
        if (rowDetails[i].item == item)
            return i;
    }
    return std::nullopt;
}

ListView::RowRange ListView::rowIndexes(const QRectF& in) const
{
    // Written this way round so that zero, negative and NaN heights all give an empty range before
    // anything is divided by them.
    if (!(rowHeight > 0))
        return {};
    // Truncated toward zero, then two rows of margin for rows the rectangle cuts.
    const auto first = std::max<qsizetype>(qsizetype(in.y() / rowHeight), 0);
    // A rectangle from y = 45, 100 high, with rows of 20 gives first = 2 and last = 2 + 5 + 2 = 9.
    // Below the last row, first can exceed last, so callers must loop with "less than".
    const auto last
        = std::min<qsizetype>(first + qsizetype(in.height() / rowHeight) + 2, rowDetails.size());
    return { first, last };
}

QRectF ListView::visibleRect() const
{
    QRect visible = rect();
    QPoint offset;
    const QWidget* widget = this;
    while (!widget->isWindow() && widget->parentWidget()) {
        // The offset is the view's origin in the ancestor reached so far; moving the ancestor's
        // rectangle back by it gives view coordinates. A view at y = -200 in a viewport 400 high
        // shows its own 200 to 600. The window's rectangle is the last one applied.
        offset += widget->pos();
        widget = widget->parentWidget();
        visible &= widget->rect().translated(-offset);
    }
    return visible;
}

// Rounded outward, so that partly covered pixels are repainted too.
void ListView::redisplay(const QRectF& rect) { update(rect.toAlignedRect()); }

void ListView::redisplayVisibleRect() { redisplay(visibleRect()); }

void ListView::scrollToVisible(const QRectF& rect)
{
    QScrollArea* area = enclosingScrollArea();
    if (!area)
        return;
    const QRectF visible = visibleRect();
    // Along each axis the least movement that shows the rectangle; one larger than the visible
    // part shows its start.
    const auto scroll
        = [](QScrollBar* bar, qreal start, qreal length, qreal shownStart, qreal shownLength) {
              // With 100 to 300 shown, a row at 320 of height 20 moves the bar by 340 - 300 = 40,
              // and one at 60 moves it by -40. The bar itself limits the value to its range.
              qreal delta = 0;
              if (start < shownStart || length > shownLength)
                  delta = start - shownStart;
              else if (start + length > shownStart + shownLength)
                  delta = start + length - (shownStart + shownLength);
              if (bar && delta != 0)
                  bar->setValue(bar->value() + int(std::lround(delta)));
          };
    scroll(area->verticalScrollBar(), rect.y(), rect.height(), visible.y(), visible.height());
    scroll(area->horizontalScrollBar(), rect.x(), rect.width(), visible.x(), visible.width());
}

const QList<QRectF>& ListView::hitDetectionRects(const RowDetails& row)
{
    // Copies of a row share this geometry, so the returned reference stays valid through a rebuild
    // as long as the caller holds its copy.
    Geometry& frames = *row.frames;
    if (!frames.hitDetectionRects)
        frames.hitDetectionRects = delegate ? delegate->hitDetectionRectsForItem(*this,
                                       row.item.index, row.item.parent, frames.delegateDrawArea)
                                            : QList<QRectF> {};
    return *frames.hitDetectionRects;
}

const QList<QRectF>& ListView::contentHiliteRects(const RowDetails& row)
{
    Geometry& frames = *row.frames;
    if (!frames.contentHiliteRects)
        frames.contentHiliteRects = delegate ? delegate->contentHiliteRectsForItem(*this,
                                        row.item.index, row.item.parent, frames.delegateDrawArea)
                                             : QList<QRectF> {};
    return *frames.contentHiliteRects;
}

void ListView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Held for the whole pass, in case a delegate lets go of itself while drawing.
    const std::shared_ptr<ListViewDelegate> drawer = delegate;
    if (!drawer) {
        logNoDelegate();
        return;
    }
    const QRectF dirty = event->rect();
    const QColor selectionColor(9, 81, 208);
    QPainter painter(this);
    const RowRange range = rowIndexes(dirty);
    // Bounded by the current rows too: the delegate's drawing may rebuild them.
    for (qsizetype i = range.first; i < range.last && i < rowDetails.size(); ++i) {
        // A copy, which keeps the geometry alive if the delegate rebuilds the rows while drawing.
        const RowDetails row = rowDetails[i];
        const Geometry& frames = *row.frames;
        if (!frames.levelOffsetRowRect.intersects(dirty))
            continue;
        const bool selected = selectedRows.contains(row.item);
        if (selected) {
            // Filled before the triangle and the content, which would otherwise be covered.
            for (const QRectF& hilite : contentHiliteRects(row))
                painter.fillRect(hilite, selectionColor);
        }
        if (frames.disclosureTriangleFrame.intersects(dirty) && row.isContainer)
            drawTriangle(painter, row);
        // A band not yet dragged open would show as a stray dot.
        if (selectionRect && !selectionRect->size().isNull()) {
            painter.save();
            QPen pen(Qt::lightGray);
            pen.setDashPattern({ 2, 2 });
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(*selectionRect);
            painter.restore();
        }
        // Whatever pen, clip or transform the delegate leaves behind must not reach the next row.
        painter.save();
        drawer->drawItem(
            *this, row.item.index, row.item.parent, selected, frames.delegateDrawArea, painter);
        painter.restore();
    }
}

void ListView::drawTriangle(QPainter& painter, const RowDetails& rowInfo)
{
    // Compared by item, as the tracked row is a copy taken at the press and a rebuild may have
    // made new rows since.
    const bool pressed = isStillInsideExpandTriangle && trackingExpandTriagleItem
        && trackingExpandTriagleItem->item == rowInfo.item;
    const QPointF origin = rowInfo.frames->disclosureTriangleFrame.topLeft();
    const QImage& image = triangleImage(rowInfo.isExpanded);
    const QSizeF size = image.deviceIndependentSize();
    const QRectF rect = rowInfo.isExpanded ? QRectF(origin + QPointF(-3, 0), size)
                                           : QRectF(origin + QPointF(0, -2), size);
    if (pressed)
        drawImageDarkened(painter, image, rect);
    else
        drawImage(painter, image, rect);
}

const QImage& ListView::triangleImage(bool open)
{
    // A reference to the cache itself, so the painted image is kept; event() empties it when the
    // palette or style changes.
    std::optional<QImage>& art = open ? artDownArrow : artRightArrow;
    if (!art) {
        QColor color = palette().color(QPalette::Text);
        color.setAlphaF(0.55f);
        art = paintArrow(open, color);
    }
    return *art;
}

} // namespace trawler
