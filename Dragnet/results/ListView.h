#pragma once

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QScrollArea;

namespace platform {
class RepeatingTimer;
}

namespace trawler {

class ListViewDelegate;

// A list of fixed-height rows, indented by tree level, that draws everything itself: the
// selection highlight, the disclosure triangles of containers and the rubber band of a drag
// selection. It knows nothing of what its rows are: the delegate hands it the tree one level at
// a time, draws each row's content, opens and closes containers and hears of selection changes.
//
// It sits inside a QScrollArea that does not resize it: the view keeps its own height in step
// with its rows (and with the scroll area's height while the rows do not fill it); its width is
// the embedder's. Coordinates are the widget's own, y growing downward. Main thread only.
class ListView : public QWidget {
    Q_OBJECT

public:
    // The objects that stand for containers; rows compare them by identity.
    using Object = std::shared_ptr<void>;

    // One row's place in the tree: its container's object (none at the root) and its position
    // among that container's children.
    struct Item {
        Object parent;
        qsizetype index = 0;

        friend bool operator==(const Item& a, const Item& b)
        {
            return a.parent.get() == b.parent.get() && a.index == b.index;
        }
    };

    // The delegate's description of one child.
    struct ItemDetails {
        // Stands for this item when its own children are asked for.
        Object parentContainer;
        bool isContainer = false;
        // Read only for an expanded container.
        qsizetype numberOfChildren = 0;
        // Ignored for an item that is not a container.
        bool isExpanded = false;
        // The delegate's own identifier; the view copies it and never reads it.
        QString key;
    };

    class Geometry;

    // One row of the flattened tree. Rows compare by their item only.
    struct RowDetails {
        qsizetype rowNumber = 0;
        Item item;
        int indentationLevel = 0;
        bool isContainer = false;
        bool isExpanded = false;
        // Shared, so that the rectangle lists cached in it stay with the row.
        std::shared_ptr<Geometry> frames;
        QString key;

        friend bool operator==(const RowDetails& a, const RowDetails& b)
        {
            return a.item == b.item;
        }
    };

    // The rectangles of one row, fixed when the row is made (every rebuild makes new ones).
    class Geometry {
    public:
        // `item` is accepted for symmetry with the row and not used.
        Geometry(const ListView& lv, const Item& item, qsizetype rowNumber, int level);

        QRectF rowRect;
        // Moved right by 15 per level.
        QRectF levelOffsetRowRect;
        // The triangle stands at the same place on every level.
        QRectF disclosureTriangleOffset;
        QRectF disclosureTriangleFrame;
        // Where the delegate draws: the level's offset plus room for the triangle.
        QRectF delegateDrawArea;

    private:
        friend class ListView;
        // Asked of the delegate on first use.
        std::optional<QList<QRectF>> hitDetectionRects;
        std::optional<QList<QRectF>> contentHiliteRects;
    };

    // How the current selection was last made.
    enum class SelectionCreationType { none, mouse, upArrow, downArrow };

    // Rows [first, last) that may touch a rectangle.
    struct RowRange {
        qsizetype first = 0;
        qsizetype last = 0;
    };

    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    // Flattens the delegate's tree into `rowDetails` and sets the view's height. Call it after
    // setting the delegate and whenever the delegate's tree changes.
    void rebuildCaches();
    std::optional<qsizetype> indexOfItemInRowDetails(const Item& item) const;
    RowRange rowIndexes(const QRectF& in) const;
    // The part of the view that its ancestors do not clip, in the view's coordinates.
    QRectF visibleRect() const;

    // Keyboard.
    void upArrow(bool shift);
    void downArrow(bool shift);
    void leftArrow();
    void rightArrow();
    void typeSelect(const QString& text);

    // Mouse, with the pointer in the view's coordinates.
    void mouseDown(QPointF p, int clickCount, Qt::KeyboardModifiers modifiers);
    void mouseDragged(QPointF p, Qt::KeyboardModifiers modifiers);
    void mouseUp();
    // Selects as a click at p does, then the delegate's menu for the selection (owned by the
    // delegate), or none.
    QMenu* menuFor(QPointF p, Qt::KeyboardModifiers modifiers);
    // The menu for the current selection, without a click (the keyboard's menu key).
    QMenu* menuForCurrentSelection();

    // Tells the delegate that the enclosing scroll area scrolled.
    void didEndLiveScrollNotification();

    std::shared_ptr<ListViewDelegate> delegate;
    qreal rowHeight = 20;
    // In the order in which items were added; may hold an item twice after Shift-arrows.
    QList<Item> selectedRows;
    QList<RowDetails> rowDetails;
    // The selection at a Shift-click on empty space: a Shift band inverts against it.
    QList<Item> selectedRowsBeforeMouseDown;
    bool shiftKeyIsDown = false;
    SelectionCreationType lastSelection = SelectionCreationType::none;
    QString typeSelectString;
    // Wall-clock seconds at which the current type-select sequence began.
    double lastKeyPressTime = 0;

    // Where the view's complaints go (the system log); tests replace it.
    std::function<void(const QString&)> systemLog;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setup();
    void logNoDelegate();
    void observeScrollArea();
    QScrollArea* enclosingScrollArea() const;
    void childrenFlat(QList<RowDetails>& rows, int level, qsizetype& rowNumber,
        const Object& parent, qsizetype count);
    void drawTriangle(QPainter& painter, const RowDetails& rowInfo);
    // The triangle of an open or closed container, painted on first use.
    const QImage& triangleImage(bool open);
    const QList<QRectF>& hitDetectionRects(const RowDetails& row);
    const QList<QRectF>& contentHiliteRects(const RowDetails& row);
    std::optional<Item> firstSelectedItem() const;
    void tellSelectionDidChange();
    void redisplay(const QRectF& rect);
    void redisplayVisibleRect();
    void scrollToVisible(const QRectF& rect);
    void openOrCloseSelection(bool open);
    std::optional<Item> rowAbove(const Item& item) const;
    std::optional<Item> rowBelow(const Item& item) const;
    // The pointer in the window's coordinates, origin at the window's lower left and y upward.
    QPointF windowMouseLocation() const;

    void trackExpandTriangle(QPointF mouselocationInView);
    void finishTrackExpandTriangle();
    void trackMouseToExtendSelection(QPointF mouselocationInView);
    void expandSelectionTimerFired();
    void stopExpandSelectionTimer();
    void endRubberBand();

    std::optional<QImage> artRightArrow;
    std::optional<QImage> artDownArrow;

    QPointF initialClickPoint;
    std::optional<QRectF> selectionRect;
    bool isDraggingSelection = false;
    std::optional<RowDetails> trackingExpandTriagleItem;
    bool isStillInsideExpandTriangle = false;
    std::unique_ptr<platform::RepeatingTimer> expandSelectionTimer;

    QList<QMetaObject::Connection> scrollConnections;
};

} // namespace trawler
