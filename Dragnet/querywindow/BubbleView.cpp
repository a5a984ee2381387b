/*
 * Paints a rounded, outlined label with one centred line of text, in colours derived from the
 * widget's palette. The fill is worked out from the highlight and text colours, and the outline is
 * a darkened fill. The setters store a value and schedule a repaint; `paintEvent` reads the
 * colours afresh, so no copy of them has to be kept in step with the palette.
 */
#include "Dragnet/querywindow/BubbleView.h"

#include "Dragnet/querywindow/ReadableColor.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace trawler {

namespace {
    // `color` blended toward black by `level` (0 leaves it, 1 is black); alpha stays.
    QColor shadow(const QColor& color, double level)
    {
        const QColor rgb = color.toRgb();
        // Each channel is scaled by the same factor: at level 0.25 a channel of 0.8 becomes 0.6.
        const double keep = 1.0 - std::clamp(level, 0.0, 1.0);
        return QColor::fromRgbF(static_cast<float>(rgb.redF() * keep),
            static_cast<float>(rgb.greenF() * keep), static_cast<float>(rgb.blueF() * keep),
            rgb.alphaF());
    }
} // namespace

BubbleView::BubbleView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bubbleView"));
    // Clicks go to whatever lies beneath the bubble.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The area outside the rounded corners is not filled by the system, and `paintEvent` leaves it
    // untouched.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Starts hidden, so the bubble appears only once it is explicitly shown.
    hide();
}

QColor BubbleView::tagBackGroundColor() const
{
    return ReadableColor::against(palette().color(QPalette::Highlight), textColor());
}

QColor BubbleView::textColor() const { return palette().color(QPalette::HighlightedText); }

QColor BubbleView::tagBorderColor() const
{
    return shadow(tagBackGroundColor(), borderShadowLevel);
}

void BubbleView::setStringValue(const QString& text)
{
    stringValue_ = text;
    update();
}

void BubbleView::setTextFont(const QFont& font)
{
    // Set on the widget itself, because the painter in `paintEvent` starts with the widget's font.
    setFont(font);
    update();
}

void BubbleView::setAlphaValue(qreal alpha)
{
    // At 0 nothing is painted, though the widget keeps its shown state.
    alphaValue_ = std::clamp<qreal>(alpha, 0.0, 1.0);
    update();
}

void BubbleView::paintEvent(QPaintEvent*)
{
    // Whatever part was exposed, the whole bubble is drawn: it is small.
    const QRectF bounds = rect();
    if (bounds.isEmpty() || alphaValue_ <= 0.0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alphaValue_);
    QPainterPath outline;
    // Half a pixel in, so the one-pixel outline lies inside the bounds.
    outline.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(outline, tagBackGroundColor());
    painter.setPen(QPen(tagBorderColor(), 1.0));
    painter.drawPath(outline);
    if (!stringValue_.isEmpty()) {
        painter.setPen(textColor());
        painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, stringValue_);
    }
}

} // namespace trawler
