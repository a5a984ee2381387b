#pragma once

#include "Dragnet/results/QueryWindowContentControllerInterface.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trawler {

class ResultsOutlineDataSource;
class UINode;

// The tree view of the results list. Keys go to the view first; then Space toggles the preview
// and Return (not the keypad's Enter) opens the relevant items, through the window's content
// controller. A right click leaves the selection alone: the clicked row is remembered, and drawn
// outlined, while the context menu is open, so that the menu's commands can act on it. A menu
// opened from the keyboard has no clicked row and acts on the selection. Rows drag out as file
// URLs.
class QWCResultsOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit QWCResultsOutlineView(QWidget* parent = nullptr);

    // The window's content controller, owned by the list that owns this view.
    const WeakContentController* windowContentController = nullptr;
    // The menu a right click opens.
    QPointer<QMenu> contextMenu;
    // Edit > Copy while the view has the focus (the window sends `copy` to the focused widget).
    std::function<void()> copyAction;
    Q_INVOKABLE void copy()
    {
        if (copyAction)
            copyAction();
    }

    // The row under the right click whose context menu is open; null otherwise, also while a
    // menu opened from the keyboard is open.
    const std::shared_ptr<UINode>& clickedItem() const { return clickedItem_; }
    // The rows (column 0) that show inside the viewport, top to bottom.
    std::vector<QModelIndex> visibleRowIndexes() const;
    // Lays the rows out now instead of on the next turn of the event loop.
    void finishLayout() { executeDelayedItemsLayout(); }
    // Typing selects the next row whose name starts with the typed text, whichever cell of the
    // current row was clicked, among all rows of the list: a row the view was not handed yet is
    // handed out with those before it. Typed text starts anew after a pause, and one letter
    // typed again steps to the next row starting with it.
    void keyboardSearch(const QString& search) override;
    // Selects every row of the list, also those the view was not handed yet.
    void selectAll() override;

Q_SIGNALS:
    // The view scrolled or changed its size: other rows may show.
    void boundsChanged();

protected:
    // End (with or without Shift) goes to the list's last row, also when not handed out yet.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // Near the end of the rows handed out, more are handed out.
    void verticalScrollbarValueChanged(int value) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where a menu opened from the keyboard appears: below the first selected row that shows.
    std::optional<QPoint> selectionMenuPosition() const;
    ResultsOutlineDataSource* results() const;
    // The first row at or below `start` (wrapping to the top) whose name starts with `text`.
    QModelIndex rowStartingWith(const QString& text, const QModelIndex& start);

    // The text typed so far, and when its last key came.
    QString typed;
    QElapsedTimer typedAt;

    std::shared_ptr<UINode> clickedItem_;
};

} // namespace trawler
