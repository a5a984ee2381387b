/*
 * Shows a document without the text control's own interaction and adds images, tag geometry and
 * link clicks to it. `forEachRun` walks the formatted runs, and `rectForRange` turns a run's
 * characters into a viewport rectangle; image placement and the tag rectangle both rest on these
 * two. Painting draws the document first and the images over it. The mouse handlers replace those
 * of the base class and pass a completed click on a link to `clicked`.
 */
#include "Dragnet/querywindow/TaggedTextView.h"

#include "Platform/desktop/DesktopServices.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>

namespace trawler {

namespace {
    // How `firstTagRect` grows the highlighted text's rectangle on each side.
    constexpr double tagMarginX = 2.0;
    constexpr double tagMarginY = 1.0;
} // namespace

TaggedTextView::TaggedTextView(QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("textView"));
    setReadOnly(true);
    // Nothing can be selected or typed; links are handled here, not by the text control.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setUndoRedoEnabled(false);
    // The view lies on the window's background, not on a text field's.
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::ArrowCursor);
}

QWidget* TaggedTextView::contentView() const
{
    QWidget* top = window();
    if (auto* main = qobject_cast<QMainWindow*>(top)) {
        QWidget* central = main->centralWidget();
        // The central widget counts only if this view lies inside it; a view elsewhere in the main
        // window, such as in a tool bar, is measured in the window itself. `firstTagRect` needs
        // this, because `mapTo` requires an ancestor as its target.
        if (central && central->isAncestorOf(this))
            return central;
    }
    return top;
}

// Visits every valid fragment in document order, whatever its format; the callers pick theirs by
// property. Positions count from the start of the document, as `rectForRange` expects.
template <class Visit> void TaggedTextView::forEachRun(Visit&& visit) const
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                visit(fragment.charFormat(), fragment.position(), fragment.length());
        }
    }
}

// Unites the pieces of the lines the range touches. Line coordinates are relative to their block,
// so each piece is moved by the block's origin into document coordinates, and the scroll offsets
// are taken off at the end. A negative length counts as zero, and a start outside the document
// finds no block and gives an empty rectangle.
QRectF TaggedTextView::rectForRange(int start, int length) const
{
    const int end = start + std::max(length, 0);
    QRectF bounds;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->findBlock(start);
         block.isValid() && block.position() <= end; block = block.next()) {
        const QTextLayout* lines = block.layout();
        if (!lines)
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            // A line that ends exactly where a non-empty range starts shows none of it: with a
            // line over 0 to 10 and a range from 10, its right end would only widen the bounds. An
            // empty range keeps such a line, as its position may be the line's end.
            if (lineEnd < start || lineStart > end || (lineEnd == start && length > 0))
                continue;
            const int from = std::max(start, lineStart) - block.position();
            const int to = std::min(end, lineEnd) - block.position();
            const qreal x1 = line.cursorToX(from);
            const qreal x2 = line.cursorToX(to);
            // In right-to-left text the end of the range can lie left of its start, hence the
            // minimum and the absolute width.
            const QRectF piece(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
            bounds = bounds.isNull() ? piece.translated(origin)
                                     : bounds.united(piece.translated(origin));
        }
        // A block's length includes its separator: ten characters from position 0 have length 11,
        // so a range ending at 10 stops here.
        if (block.position() + block.length() > end)
            break;
    }
    return bounds.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

std::vector<std::pair<QRectF, QImage>> TaggedTextView::placedImages() const
{
    std::vector<std::pair<QRectF, QImage>> placed;
    forEachRun([&](const QTextCharFormat& format, int start, int length) {
        const QVariant value = format.property(ImageKey);
        if (value.typeId() != QMetaType::QImage)
            return;
        QImage image = value.value<QImage>();
        // The size in logical units: 32 pixels at a device pixel ratio of 2 take up 16.
        const QSizeF size = image.deviceIndependentSize();
        const QRectF run = rectForRange(start, length);
        // Counts images already placed, not runs seen: a run whose property holds no QImage has
        // returned above and does not use up the first offset.
        const double offset = placed.empty() ? firstImageOffset : imageOffset;
        // Centred on the run's line, whatever the fonts make of its height.
        placed.emplace_back(
            QRectF(QPointF(run.x() + offset, run.center().y() - size.height() / 2.0), size),
            std::move(image));
    });
    return placed;
}

std::vector<QRectF> TaggedTextView::imageRects() const
{
    std::vector<QRectF> rects;
    for (const auto& [rect, image] : placedImages())
        rects.push_back(rect);
    return rects;
}

std::optional<QRectF> TaggedTextView::firstTagRect() const
{
    std::optional<QRectF> found;
    forEachRun([&](const QTextCharFormat& format, int start, int length) {
        if (!format.hasProperty(HiliteKey))
            return;
        const QRectF run = rectForRange(start, length)
                               .adjusted(-tagMarginX, -tagMarginY, tagMarginX, tagMarginY);
        // Only the corner is rounded to whole pixels by the mapping; the size keeps its fractions.
        found = QRectF(viewport()->mapTo(contentView(), run.topLeft().toPoint()), run.size());
    });
    return found;
}

void TaggedTextView::clicked(const QString& link, int)
{
    if (link.isEmpty())
        return;
    // Whether anything opened is not reported: the folder is there for the user to see.
    platform::desktopServices()->openUrl(QUrl::fromLocalFile(link));
}

void TaggedTextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // The document draws itself in its own coordinates, so the painter is shifted against the
    // scrolling, and the exposed rectangle below is shifted the other way to serve as the clip.
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // Drawn on the window's background, so in the window's text colour.
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    context.clip = QRectF(event->rect())
                       .translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
    document()->documentLayout()->draw(&painter, context);
    // The image rectangles already have the scroll offsets taken off; without the reset they would
    // be shifted twice.
    painter.resetTransform();

    // Every image, whatever part was exposed: the first one's offset depends on it.
    for (const auto& [rect, image] : placedImages())
        painter.drawImage(rect, image);
}

void TaggedTextView::contextMenuEvent(QContextMenuEvent* event)
{
    // No menu, and none from the views around it either.
    event->accept();
}

void TaggedTextView::mousePressEvent(QMouseEvent* event)
{
    // A press of another button, or beside a link, leaves an empty string here, so the release
    // that follows opens nothing.
    pressedLink
        = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    event->accept();
}

void TaggedTextView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QString link = anchorAt(at);
    // A click counts only if press and release meet the same link, so dragging off a link cancels
    // it. The remembered link is cleared in either case, which lets one press open at most once.
    const bool same = event->button() == Qt::LeftButton && !link.isEmpty() && link == pressedLink;
    pressedLink.clear();
    event->accept();
    if (same)
        clicked(link, cursorForPosition(at).position());
}

// Qt delivers the second press of a double click here, not to `mousePressEvent`. As `pressedLink`
// stays empty, the second release does nothing and a double click opens the folder once.
void TaggedTextView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void TaggedTextView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

} // namespace trawler
