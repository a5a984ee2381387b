#pragma once

#include "Dragnet/results/Column.h"
#include "Dragnet/results/ResultsDateCell.h"

#include <QStyledItemDelegate>
#include <map>

namespace trawler {

struct HighlightedName;

// Draws the cells of the results list: the name with its icon, and with the found words marked
// while the row is not selected; the dates in as much detail as their column's width allows;
// the other columns as the model gives them. GUI thread only.
class ResultsCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ResultsCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    // Fills the option from the row itself: one look at the row per cell, instead of one model
    // call per role, and the date text made for the cell's width.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

    // The text a date cell of `column` shows for `date` at `width`.
    QString dateText(Column column, std::int64_t date, double width) const;
    // Drops the date texts made so far (after a reload, so the day words stay true).
    void forgetDateTexts();
    // The formatting state of a date column (for tests).
    const ResultsDateCell& dateCell(Column column) const { return dateCells[column]; }

private:
    void paintHighlightedName(
        QPainter* painter, QStyleOptionViewItem option, const HighlightedName& name) const;

    mutable std::map<Column, ResultsDateCell> dateCells;
};

} // namespace trawler
