/*
 * Draws result list cells straight from the row behind each index. Painting first fills a style
 * option from the row, then either hands it to the widget's style or, for an unselected name with
 * marks, lets the style draw everything but the text and lays the marked text on top. Date cells
 * go through one formatter state per column, created on first use and kept between paints until
 * its texts are dropped. An index without a row or a known column falls back to the base
 * delegate's role-by-role filling.
 */
#include "Dragnet/results/ResultsCellDelegate.h"

#include "Dragnet/results/ResultsOutlineDataSource.h"
#include "Dragnet/results/UINode.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

namespace trawler {

ResultsCellDelegate::ResultsCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QString ResultsCellDelegate::dateText(Column column, std::int64_t date, double width) const
{
    // Indexing the map creates the column's cell on its first use, which is why the map is
    // mutable: painting is const in Qt.
    return dateCells[column].text(date, width);
}

void ResultsCellDelegate::forgetDateTexts()
{
    for (auto& [column, cell] : dateCells)
        cell.forgetTexts();
}

void ResultsCellDelegate::initStyleOption(
    QStyleOptionViewItem* option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ResultsOutlineDataSource*>(index.model());
    const std::shared_ptr<UINode> node = model ? model->nodeForIndex(index) : nullptr;
    const std::optional<Column> column = ResultsOutlineDataSource::columnAt(index.column());
    if (!node || !column) {
        // An index from another model, such as a proxy, also ends here, because the cast above
        // then gives null.
        QStyledItemDelegate::initStyleOption(option, index);
        return;
    }
    option->index = index;
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    switch (*column) {
    case Column::image:
        // Returns before HasDisplay is set, so the style draws this cell without text.
        return;
    case Column::name: {
        option->text = node->displayName();
        const QImage icon = model->data(index, Qt::DecorationRole).value<QImage>();
        if (!icon.isNull()) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = QIcon(QPixmap::fromImage(icon));
            // Measured in points, not pixels: a 32-pixel icon with a device pixel ratio of 2 takes
            // 16 by 16.
            option->decorationSize = icon.deviceIndependentSize().toSize();
        }
        break;
    }
    case Column::size:
        option->text = node->displayTotalSize().value_or(QStringLiteral("--"));
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        break;
    case Column::modDate:
        // The text depends on the rectangle's width, so the option must carry the cell's rectangle
        // before it is filled.
        option->text = dateText(*column, node->modificationDate(), option->rect.width());
        break;
    case Column::created:
        option->text = dateText(*column, node->creationDate(), option->rect.width());
        break;
    case Column::kind:
        option->text = node->displayKind();
        break;
    case Column::inside:
        option->text = node->displayInside();
        break;
    }
    option->features |= QStyleOptionViewItem::HasDisplay;
}

void ResultsCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const auto* model = qobject_cast<const ResultsOutlineDataSource*>(index.model());
    const std::shared_ptr<UINode> node = model ? model->nodeForIndex(index) : nullptr;
    // A selected row shows its plain name; the marks would fight the selection colour.
    if (node && ResultsOutlineDataSource::columnAt(index.column()) == Column::name
        && !node->isSelected && node->displayNameAttributed()) {
        paintHighlightedName(painter, cell, *node->displayNameAttributed());
        return;
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

// Expects an option already filled by initStyleOption, since the style works out the text
// rectangle from its icon, text and features. It is taken by value because the text is cleared or
// replaced on the way.
void ResultsCellDelegate::paintHighlightedName(
    QPainter* painter, QStyleOptionViewItem option, const HighlightedName& name) const
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style draws background, icon and focus; the name goes where it would have put the text.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    // A margin as the style keeps between the text rectangle and its text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room = textRect.width() - 2 * margin;

    // A name too long for the cell ends in an ellipsis like the others; the marks before it stay.
    const AttributedString attributed = name.attributed(option.palette, option.font);
    QString shown = attributed.string;
    QList<QTextLayout::FormatRange> formats = attributed.formats;
    const QFontMetrics metrics(option.font);
    if (metrics.horizontalAdvance(shown) > room) {
        shown = metrics.elidedText(attributed.string, Qt::ElideRight, room);
        // Leaves out the closing ellipsis: "holi…" has 5 characters, so 4 are kept. An empty
        // result gives -1, which must be caught before first() is called.
        const qsizetype kept = shown.size() - 1;
        if (kept < 0 || !attributed.string.startsWith(QStringView(shown).first(kept))) {
            // Elided otherwise than at its end: the plain name, as the style draws it.
            option.text = attributed.string;
            style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
            return;
        }
        QList<QTextLayout::FormatRange> clipped;
        for (QTextLayout::FormatRange range : formats) {
            if (range.start >= kept)
                continue;
            // With 10 characters kept, a mark at 8 of length 5 shrinks to 2, and one starting at
            // 12 was dropped above, so no mark covers the ellipsis.
            range.length = std::min(range.length, int(kept - range.start));
            clipped.append(range);
        }
        formats = clipped;
    }
    // Cleared only after the text rectangle was taken; otherwise the style would draw the plain
    // name beneath the marked one.
    option.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);

    QTextLayout layout(shown, option.font);
    layout.setFormats(formats);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    if (!line.isValid())
        return;
    const QPointF origin(
        textRect.left() + margin, textRect.top() + (textRect.height() - line.height()) / 2);
    painter->save();
    painter->setClipRect(textRect);
    // Applies to the text whose format sets no colour of its own. The clip and pen are undone by
    // restore(), as the view goes on to paint other cells with this painter.
    painter->setPen(option.palette.color(QPalette::Normal, QPalette::Text));
    layout.draw(painter, origin);
    painter->restore();
}

} // namespace trawler
