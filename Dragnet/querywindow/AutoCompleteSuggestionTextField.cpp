/*
 * Keeps a suggestion text with a count of hidden leading units, and paints the rest of it plus an
 * optional hint beside the typed text. The setters only store values, so a repaint has to be
 * requested with `setNeedsDisplay`. Drawing takes its position, fonts and hidden width from the
 * caller's geometry.
 */
#include "Dragnet/querywindow/AutoCompleteSuggestionTextField.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace trawler {

AutoCompleteSuggestionTextField::AutoCompleteSuggestionTextField(QWidget* drawnIn)
    : drawnIn(drawnIn)
{
}

void AutoCompleteSuggestionTextField::setStringValue(const QString& value)
{
    setAttributedStringValue(value, 0);
}

void AutoCompleteSuggestionTextField::setAttributedStringValue(
    const QString& value, qsizetype clearTextLength)
{
    text = value;
    // A count beyond the text hides all of it, and a negative one hides nothing.
    clearLength = std::clamp<qsizetype>(clearTextLength, 0, value.size());
}

QString AutoCompleteSuggestionTextField::hintText(const QString& extraTextSuggestion)
{
    return QStringLiteral("\u2014 ") + extraTextSuggestion;
}

void AutoCompleteSuggestionTextField::setNeedsDisplay()
{
    if (drawnIn)
        drawnIn->update();
}

void AutoCompleteSuggestionTextField::draw(
    QPainter& painter, const Geometry& geometry, const QPalette& palette) const
{
    const QString visible = visibleText();
    if (visible.isEmpty() && extraTextSuggestion.isEmpty())
        return;
    painter.save();
    painter.setPen(palette.color(QPalette::PlaceholderText));
    // The hidden units are skipped by width, not drawn. With origin 4, hidden width 30 and visible
    // text 20 wide, the text starts at 34 and the hint at 4 + 30 + 20 + 10 = 64; without visible
    // text the hint starts at 44.
    const qreal visibleLeft = geometry.origin.x() + geometry.clearWidth;
    qreal textRight = visibleLeft;
    if (!visible.isEmpty()) {
        painter.setFont(geometry.font);
        painter.drawText(QPointF(visibleLeft, geometry.origin.y()), visible);
        textRight += QFontMetricsF(geometry.font).horizontalAdvance(visible);
    }
    if (!extraTextSuggestion.isEmpty()) {
        painter.setFont(geometry.hintFont);
        painter.drawText(
            QPointF(textRight + hintGap, geometry.origin.y()), hintText(extraTextSuggestion));
    }
    painter.restore();
}

} // namespace trawler
