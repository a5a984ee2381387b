#pragma once

#include "Dragnet/results/ListView.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

class QMenu;
class QPainter;

namespace trawler {

// What a `ListView` asks of the one who fills it. An item is passed either as its index and its
// container's object (none at the root), or as an `Item`. All calls come on the main thread.
class ListViewDelegate {
public:
    virtual ~ListViewDelegate() = default;

    virtual qsizetype numberOfRootItems(ListView& lv) = 0;
    virtual ListView::ItemDetails detailsForItem(
        ListView& lv, qsizetype index, const ListView::Object& parent)
        = 0;
    // Draws the row's content into `rect` (the row's draw area) with the view's painter.
    virtual void drawItem(ListView& lv, qsizetype index, const ListView::Object& parent,
        bool selected, const QRectF& rect, QPainter& painter)
        = 0;
    // The rectangles filled with the selection colour while the row is selected.
    virtual QList<QRectF> contentHiliteRectsForItem(
        ListView& lv, qsizetype index, const ListView::Object& parent, const QRectF& rect)
        = 0;
    // The rectangles in which a click or a rubber band hits the row.
    virtual QList<QRectF> hitDetectionRectsForItem(
        ListView& lv, qsizetype index, const ListView::Object& parent, const QRectF& rect)
        = 0;
    // Opens or closes the container in the delegate's own tree; the view rebuilds afterwards.
    virtual void setItemExpanded(
        ListView& lv, qsizetype index, const ListView::Object& parent, bool expanded)
        = 0;
    // The row to select for the typed text (lower-cased), given every row's item in display
    // order.
    virtual std::optional<ListView::Item> itemMatchingTypeSelect(
        ListView& lv, const QString& typeSelectString, const QList<ListView::Item>& items)
        = 0;
    // The first selected item, or none.
    virtual void listSelectionDidChange(ListView& lv, const std::optional<ListView::Item>& item)
        = 0;
    virtual void itemDoubleClicked(ListView& lv, const std::optional<ListView::Item>& item) = 0;
    virtual void listViewDidScroll(ListView& lv) = 0;
    // The context menu for the selection; the delegate keeps ownership.
    virtual QMenu* menuForSelection(ListView& lv, const std::optional<ListView::Item>& item) = 0;
};

} // namespace trawler
