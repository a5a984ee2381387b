/*
 * Draws one line of styled text in the middle of the widget. The setters store their value and
 * schedule a repaint, which builds the layout afresh from the stored text, opacity and palette.
 * Measuring and painting both ask `textFont`, so the size hint fits what is drawn.
 */
#include "Dragnet/querywindow/StyledQueryLabel.h"

#include "Dragnet/querywindow/StyledQueryFormats.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace trawler {

StyledQueryLabel::StyledQueryLabel(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StyledQueryLabel::setAttributedText(const StyledQueryString& text)
{
    styled = text;
    // The size hint depends on the text and its font, so the surrounding layout must ask again; a
    // change of opacity needs a repaint only.
    updateGeometry();
    update();
}

void StyledQueryLabel::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    // Compared after clamping, so 1.5 on an opaque label repaints nothing.
    if (alpha == opacity)
        return;
    opacity = alpha;
    update();
}

QFont StyledQueryLabel::textFont() const
{
    // The styled text brings its font (the first run covers the whole text).
    return styled.runs.empty() ? font() : styled.runs.front().font;
}

QSize StyledQueryLabel::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    return { metrics.horizontalAdvance(styled.string) + 8, metrics.height() + 4 };
}

QSize StyledQueryLabel::minimumSizeHint() const
{
    return { 0, QFontMetrics(textFont()).height() + 4 };
}

void StyledQueryLabel::paintEvent(QPaintEvent*)
{
    if (opacity <= 0 || styled.string.isEmpty())
        return;
    QTextLayout layout(styled.string, textFont());
    // Drawn on the window's background.
    layout.setFormats(StyledQueryFormats::formatRanges(
        styled, StyledQueryFormats::Fonts::included, palette().color(QPalette::Window)));
    layout.beginLayout();
    // No line width is set, so the text is not wrapped. If it is wider than the label, `left`
    // below turns negative and both ends are cut alike.
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    // The pen colours the text whose format has no foreground.
    painter.setPen(palette().color(QPalette::WindowText));
    const qreal left = (width() - line.naturalTextWidth()) / 2.0;
    const qreal top = (height() - line.height()) / 2.0;
    layout.draw(&painter, QPointF(left, top));
}

} // namespace trawler
