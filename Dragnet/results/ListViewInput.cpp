// The keyboard and mouse handling of ListView: arrow keys, type-select, clicks, disclosure
// triangles, the rubber band and its autoscroll, and the context menu.
#include "Dragnet/results/ListView.h"

#include "Dragnet/results/ListViewDelegate.h"
#include "Platform/Services.h"
#include "Platform/dispatch/RepeatingTimer.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace trawler {

namespace {

    // Half-open, as a point on a shared edge belongs to the rectangle below or to the right.
    bool pointInRect(QPointF p, const QRectF& r)
    {
        return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
    }

    // Tells whether the list changed, so that the band repaints just the rows whose state flipped.
    bool appendWhenAbsent(QList<ListView::Item>& items, const ListView::Item& item)
    {
        if (items.contains(item))
            return false;
        items.append(item);
        return true;
    }

    bool removeWhenPresent(QList<ListView::Item>& items, const ListView::Item& item)
    {
        // Removes each copy, since the list can hold an item twice.
        return items.removeAll(item) > 0;
    }

} // namespace

// Keyboard.

void ListView::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Up:
        upArrow(shift);
        break;
    case Qt::Key_Down:
        downArrow(shift);
        break;
    case Qt::Key_Left:
        leftArrow();
        break;
    case Qt::Key_Right:
        rightArrow();
        break;
    default:
        // Keys without text, such as Shift pressed alone, must not touch the type-select sequence.
        if (!event->text().isEmpty())
            typeSelect(event->text());
        break;
    }
    // Accepted even when nothing was done with it, so the key does not travel on to the parent
    // widgets.
    event->accept();
}

void ListView::typeSelect(const QString& text)
{
    if (!delegate) {
        logNoDelegate();
        return;
    }
    // The time marks the start of a sequence: every key within a second of it extends the
    // text, the first one after starts anew. Either direction, should the wall clock go back.
    const double now = platform::services().clock->wallTime();
    // Measured from the first key, not the previous one: with keys at 10.0, 10.6 and 11.2 the
    // second extends the text, but the third starts anew, 1.2 after the first.
    if (std::abs(now - lastKeyPressTime) > 1.0) {
        typeSelectString.clear();
        lastKeyPressTime = now;
    }
    typeSelectString += text.toLower();
    QList<Item> items;
    items.reserve(rowDetails.size());
    for (const RowDetails& row : std::as_const(rowDetails))
        items.append(row.item);
    if (const std::optional<Item> match
        = delegate->itemMatchingTypeSelect(*this, typeSelectString, items)) {
        selectedRows = { *match };
        update();
    }
}

std::optional<ListView::Item> ListView::rowAbove(const Item& item) const
{
    const std::optional<qsizetype> position = indexOfItemInRowDetails(item);
    // None for the top row and also for an item that has no row any more; the arrow keys then
    // leave the selection as it is.
    if (!position || *position < 1)
        return std::nullopt;
    return rowDetails[*position - 1].item;
}

std::optional<ListView::Item> ListView::rowBelow(const Item& item) const
{
    const std::optional<qsizetype> position = indexOfItemInRowDetails(item);
    if (!position || *position + 1 >= rowDetails.size())
        return std::nullopt;
    return rowDetails[*position + 1].item;
}

std::optional<ListView::Item> ListView::firstSelectedItem() const
{
    if (selectedRows.isEmpty())
        return std::nullopt;
    return selectedRows.first();
}

void ListView::tellSelectionDidChange()
{
    if (delegate)
        delegate->listSelectionDidChange(*this, firstSelectedItem());
}

void ListView::upArrow(bool shift)
{
    // After a click, or with no history, the first arrow sets the direction. An opposite earlier
    // arrow is kept for now, as the Shift branch below needs to know it.
    if (lastSelection == SelectionCreationType::none
        || lastSelection == SelectionCreationType::mouse)
        lastSelection = SelectionCreationType::upArrow;
    if (selectedRows.isEmpty()) {
        if (!rowDetails.isEmpty()) {
            // With nothing selected, Up enters the list from the bottom, as Down enters it from
            // the top.
            selectedRows.append(rowDetails.last().item);
            redisplay(rowDetails.last().frames->rowRect);
        }
    } else if (shift) {
        // Shift-Up after Shift-Down first gives back the rows the downward run added.
        if (lastSelection == SelectionCreationType::downArrow && selectedRows.size() >= 2) {
            // Click row 3 and press Shift-Down twice: 3, 4, 5. Shift-Up then drops 5 and then 4;
            // with just 3 left, the next one turns the direction and puts 2 in front. This relies
            // on a Shift run being held in row order, growing at the front upward and at the back
            // downward.
            selectedRows.removeLast();
        } else {
            lastSelection = SelectionCreationType::upArrow;
            if (const std::optional<Item> above = rowAbove(selectedRows.first()))
                selectedRows.prepend(*above);
        }
    } else {
        lastSelection = SelectionCreationType::upArrow;
        // Plain Up moves on from the front of the selection and reduces it to one row.
        if (const std::optional<Item> above = rowAbove(selectedRows.first()))
            selectedRows = { *above };
    }
    // The whole visible part, because rows that left the selection have to lose their highlight as
    // well.
    redisplayVisibleRect();
    tellSelectionDidChange();
}

void ListView::downArrow(bool shift)
{
    if (lastSelection == SelectionCreationType::none
        || lastSelection == SelectionCreationType::mouse)
        lastSelection = SelectionCreationType::downArrow;
    if (selectedRows.isEmpty()) {
        if (!rowDetails.isEmpty()) {
            selectedRows.append(rowDetails.first().item);
            redisplay(rowDetails.first().frames->rowRect);
        }
    } else if (shift) {
        // The mirror of upArrow: after Shift-Up has made 1, 2, 3 from row 3, Shift-Down drops 1
        // and then 2 from the front, and the next one turns the direction and adds 4 at the back.
        if (lastSelection == SelectionCreationType::downArrow) {
            if (const std::optional<Item> below = rowBelow(selectedRows.last()))
                selectedRows.append(*below);
        } else if (lastSelection == SelectionCreationType::upArrow) {
            if (selectedRows.size() >= 2) {
                selectedRows.removeFirst();
            } else {
                lastSelection = SelectionCreationType::downArrow;
                if (const std::optional<Item> below = rowBelow(selectedRows.first()))
                    selectedRows.append(*below);
            }
        }
    } else {
        lastSelection = SelectionCreationType::downArrow;
        // Plain Down moves on from the back of the selection, where a downward run ended.
        if (const std::optional<Item> below = rowBelow(selectedRows.last()))
            selectedRows = { *below };
    }
    redisplayVisibleRect();
    tellSelectionDidChange();
}

void ListView::leftArrow() { openOrCloseSelection(false); }

void ListView::rightArrow() { openOrCloseSelection(true); }

void ListView::openOrCloseSelection(bool open)
{
    // Without a delegate there is nothing that could open or close.
    if (selectedRows.isEmpty() || !delegate) {
        redisplayVisibleRect();
        return;
    }
    // A copy, as the delegate may change the selection while it opens or closes an item.
    const QList<Item> items = selectedRows;
    for (const Item& item : items) {
        // Looked up anew on each pass, since the rebuild moves rows: opening row 0 with three
        // children puts the item of row 1 at row 4.
        const std::optional<qsizetype> position = indexOfItemInRowDetails(item);
        if (!position)
            return;
        const RowDetails row = rowDetails[*position];
        // Leaves are asked to open too: whether they can is the delegate's to say.
        if (row.isExpanded != open && delegate)
            delegate->setItemExpanded(*this, row.item.index, row.item.parent, open);
        rebuildCaches();
    }
    redisplayVisibleRect();
}

// Mouse.

void ListView::mousePressEvent(QMouseEvent* event)
{
    // The right button's press becomes a context-menu event.
    if (event->button() == Qt::LeftButton)
        mouseDown(event->position(), 1, event->modifiers());
    event->accept();
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click here instead of as a press, so this call
    // carries the click count of 2.
    if (event->button() == Qt::LeftButton)
        mouseDown(event->position(), 2, event->modifiers());
    event->accept();
}

void ListView::mouseMoveEvent(QMouseEvent* event)
{
    // The held buttons are asked for, as a move event names no single button.
    if (event->buttons().testFlag(Qt::LeftButton))
        mouseDragged(event->position(), event->modifiers());
    event->accept();
}

void ListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseUp();
    event->accept();
}

void ListView::mouseDown(QPointF p, int clickCount, Qt::KeyboardModifiers modifiers)
{
    // A press starts one of three gestures: a triangle press, a press on a row's content, or, when
    // neither is set below, a rubber band. mouseDragged chooses by these two members, so the
    // leftovers of the last gesture have to go first.
    isDraggingSelection = false;
    trackingExpandTriagleItem.reset();
    lastSelection = SelectionCreationType::mouse;

    const RowRange range = rowIndexes(visibleRect());
    for (qsizetype i = range.first; i < range.last && i < rowDetails.size(); ++i) {
        // A copy, because asking the delegate for the hit rectangles may lead to a rebuild.
        const RowDetails row = rowDetails[i];
        if (!pointInRect(p, QRectF(0, qreal(row.rowNumber) * rowHeight, width(), rowHeight)))
            continue;
        // Tested before the content, so that opening or closing a container leaves the selection
        // alone.
        if (row.isContainer && pointInRect(p, row.frames->disclosureTriangleFrame)) {
            trackingExpandTriagleItem = row;
            break;
        }
        const QList<QRectF>& hits = hitDetectionRects(row);
        if (std::any_of(
                hits.begin(), hits.end(), [p](const QRectF& r) { return pointInRect(p, r); })) {
            // A click on content selects that row alone, whatever the modifiers.
            selectedRows = { row.item };
            redisplay(row.frames->rowRect);
            isDraggingSelection = true;
            redisplayVisibleRect();
            break;
        }
    }
    // Needed before the call at the end, which spans the band from this point.
    initialClickPoint = p;
    if (clickCount >= 2 && delegate)
        delegate->itemDoubleClicked(*this, firstSelectedItem());
    shiftKeyIsDown = modifiers.testFlag(Qt::ShiftModifier);
    if (!isDraggingSelection && !trackingExpandTriagleItem) {
        // A click on empty space: with Shift the band will invert against this selection.
        if (shiftKeyIsDown) {
            selectedRowsBeforeMouseDown = selectedRows;
        } else {
            selectedRows.clear();
            redisplayVisibleRect();
        }
    }
    // Starts the gesture at once: a triangle shows as pressed before the pointer moves, and a band
    // begins with no size.
    mouseDragged(p, modifiers);
}

void ListView::mouseDragged(QPointF p, Qt::KeyboardModifiers modifiers)
{
    // Read again on each move, so pressing or releasing Shift in mid-drag changes how the band
    // selects.
    shiftKeyIsDown = modifiers.testFlag(Qt::ShiftModifier);
    if (trackingExpandTriagleItem)
        trackExpandTriangle(p);
    else if (isDraggingSelection)
        systemLog(QStringLiteral("Drag")); // rows are not dragged out of the view
    else
        trackMouseToExtendSelection(p);
}

void ListView::mouseUp()
{
    initialClickPoint = QPointF();
    if (selectionRect) {
        const QRectF old = *selectionRect;
        selectionRect.reset();
        // One pixel wider on each side, as the band's outline also covers pixels beyond its
        // rectangle.
        redisplay(old.adjusted(-1, -1, 1, 1));
    }
    // Has to come before the two resets below, which clear what it uses to decide whether the
    // container toggles.
    finishTrackExpandTriangle();
    stopExpandSelectionTimer();
    isStillInsideExpandTriangle = false;
    trackingExpandTriagleItem.reset();
    // Told once per release, after the gesture is over, rather than for each row the band passes.
    tellSelectionDidChange();
}

void ListView::trackExpandTriangle(QPointF mouselocationInView)
{
    const QRectF frame = trackingExpandTriagleItem->frames->disclosureTriangleFrame;
    // The triangle looks pressed only while the pointer is on it, so a press can be called off by
    // dragging away and resumed by coming back.
    isStillInsideExpandTriangle = pointInRect(mouselocationInView, frame);
    redisplay(frame);
}

void ListView::finishTrackExpandTriangle()
{
    if (trackingExpandTriagleItem && isStillInsideExpandTriangle) {
        // The row as it was at the press: its state then decides whether this opens or closes. The
        // copy also outlives a change of the member during the delegate's call.
        const RowDetails row = *trackingExpandTriagleItem;
        if (delegate) {
            delegate->setItemExpanded(*this, row.item.index, row.item.parent, !row.isExpanded);
            rebuildCaches();
        }
        redisplayVisibleRect();
    } else {
        trackingExpandTriagleItem.reset();
        isStillInsideExpandTriangle = false;
    }
}

QPointF ListView::windowMouseLocation() const
{
    const QWidget* win = window();
    const QPointF inWindow = win->mapFromGlobal(QPointF(QCursor::pos()));
    // Turns y upward: in a window 600 high, a pointer 30 below the lower edge has y = 630 and
    // comes out as -30.
    return { inWindow.x(), win->height() - inWindow.y() };
}

void ListView::trackMouseToExtendSelection(QPointF mouselocationInView)
{
    // The old band is marked for repainting before it is replaced, or its outline would stay on
    // the screen.
    if (selectionRect)
        redisplay(selectionRect->adjusted(-1, -1, 1, 1));
    const QPointF p = mouselocationInView;
    // Corners sorted, so that dragging up or to the left does not give a negative size.
    const QRectF band(
        QPointF(std::min(initialClickPoint.x(), p.x()), std::min(initialClickPoint.y(), p.y())),
        QPointF(std::max(initialClickPoint.x(), p.x()), std::max(initialClickPoint.y(), p.y())));
    selectionRect = band;
    redisplay(band.adjusted(-1, -1, 1, 1));

    const QRectF visible = visibleRect();
    const RowRange range = rowIndexes(visible);
    // Rows outside the visible part are not visited, so those the band has selected stay selected
    // once autoscroll has moved them out of sight.
    for (qsizetype i = range.first; i < range.last && i < rowDetails.size(); ++i) {
        const RowDetails row = rowDetails[i];
        const QList<QRectF>& hits = hitDetectionRects(row);
        // QRectF reports no intersection for a band without width or height, so a click that is
        // not dragged touches no row.
        const bool touched = std::any_of(
            hits.begin(), hits.end(), [&band](const QRectF& r) { return r.intersects(band); });
        // With Shift, a touched row takes the opposite of its state at the press, and one the band
        // has left goes back to it. If rows 2 and 3 were selected and the band covers 3 and 4,
        // then 2 stays, 3 goes and 4 is added; pulling the band back restores 3 and drops 4.
        const bool wasSelectedBefore = selectedRowsBeforeMouseDown.contains(row.item);
        bool changed = false;
        if (touched) {
            // Below the window: scroll down by the rows the pointer is past its edge; above it
            // (past the visible height): up.
            const QPointF q = windowMouseLocation();
            const qreal visibleHeight = visible.height();
            std::optional<qsizetype> target;
            // With rows of 20, a pointer 50 below the window aims two rows past the range's end;
            // the further out it is, the bigger the step.
            if (q.y() < 0)
                target = range.last + qsizetype(std::abs(q.y()) / rowHeight);
            else if (visibleHeight - q.y() < 0)
                target = range.first - qsizetype((q.y() - visibleHeight) / rowHeight);

            if (shiftKeyIsDown && wasSelectedBefore)
                changed = removeWhenPresent(selectedRows, row.item);
            else
                changed = appendWhenAbsent(selectedRows, row.item);

            if (target) {
                // A target before the first or after the last row is harmless, as the scroll bar
                // stops at its ends. The range was taken earlier, so this pass finishes with the
                // same rows and the next one sees the new position.
                scrollToVisible(QRectF(0, qreal(*target) * rowHeight, width(), rowHeight));
                // One timer serves the whole drag. It keeps running when the pointer returns
                // inside, where it just tracks the band without scrolling.
                if (!expandSelectionTimer)
                    expandSelectionTimer = std::make_unique<platform::RepeatingTimer>(
                        0.1, [this] { expandSelectionTimerFired(); });
            }
        } else if (shiftKeyIsDown && wasSelectedBefore) {
            changed = appendWhenAbsent(selectedRows, row.item);
        } else {
            changed = removeWhenPresent(selectedRows, row.item);
        }
        if (changed)
            redisplay(row.frames->rowRect);
    }
}

void ListView::expandSelectionTimerFired()
{
    // A band held still outside the window goes on scrolling and selecting.
    trackMouseToExtendSelection(mapFromGlobal(QPointF(QCursor::pos())));
}

void ListView::stopExpandSelectionTimer()
{
    // Called at the end of any gesture, with or without a timer.
    if (expandSelectionTimer) {
        expandSelectionTimer->invalidate();
        expandSelectionTimer.reset();
    }
}

void ListView::endRubberBand()
{
    // Clears up as mouseUp does, but neither toggles a pressed triangle nor reports the selection.
    if (selectionRect) {
        const QRectF old = *selectionRect;
        selectionRect.reset();
        redisplay(old.adjusted(-1, -1, 1, 1));
    }
    if (trackingExpandTriagleItem)
        redisplay(trackingExpandTriagleItem->frames->disclosureTriangleFrame);
    trackingExpandTriagleItem.reset();
    isStillInsideExpandTriangle = false;
    stopExpandSelectionTimer();
}

// Context menu.

QMenu* ListView::menuFor(QPointF p, Qt::KeyboardModifiers modifiers)
{
    // Leaves a gesture open that the caller has to end, as contextMenuEvent does.
    mouseDown(p, 1, modifiers);
    return menuForCurrentSelection();
}

QMenu* ListView::menuForCurrentSelection()
{
    return delegate ? delegate->menuForSelection(*this, firstSelectedItem()) : nullptr;
}

void ListView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = nullptr;
    if (event->reason() == QContextMenuEvent::Mouse) {
        menu = menuFor(event->pos(), event->modifiers());
        // The click began a band or a triangle press that no left-button release will end.
        endRubberBand();
    } else {
        // From the keyboard there is no click, so the selection stays as it is.
        menu = menuForCurrentSelection();
    }
    // popup returns at once instead of waiting for a choice; the menu must live on after this
    // handler, which the delegate's ownership provides for.
    if (menu)
        menu->popup(event->globalPos());
    event->accept();
}

} // namespace trawler
