#include "Dragnet/querywindow/QueryTextField.h"

#include "Dragnet/querywindow/StyledQueryFormats.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

namespace trawler {

namespace {
    // The line edit keeps this much room between its contents rectangle and the text.
    constexpr int lineEditTextMargin = 2;
    // The query's type sizes: the query field's text and the hint behind it, against body text.
    constexpr qreal queryFontScale = 19.0 / 13.0;
    constexpr qreal hintFontScale = 14.0 / 13.0;

    QFont scaled(QFont font, qreal factor)
    {
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * factor);
        else if (font.pixelSize() > 0)
            font.setPixelSize(qRound(font.pixelSize() * factor));
        return font;
    }
} // namespace

QueryTextField::QueryTextField(QWidget* parent)
    : QLineEdit(parent)
    , suggestion(this)
{
    setFont(scaled(font(), queryFontScale));
}

void QueryTextField::setStyledQuery(const StyledQueryString& styledQuery)
{
    styled = styledQuery;
    formats = StyledQueryFormats::formatRanges(
        styled, StyledQueryFormats::Fonts::left, palette().color(QPalette::Base));
    // Runs in the standard text colour need no format of their own.
    formats.removeIf([](const QTextLayout::FormatRange& range) {
        return !range.format.hasProperty(QTextFormat::ForegroundBrush);
    });
    applyFormats();
}

void QueryTextField::applyFormats()
{
    if (composing)
        return;
    // The line edit takes formats only from an input method; an event that inserts nothing and
    // carries only formats (relative to the caret) colours the text and leaves it as it is.
    QList<QInputMethodEvent::Attribute> attributes;
    const int caret = cursorPosition();
    for (const QTextLayout::FormatRange& range : std::as_const(formats))
        attributes.append(QInputMethodEvent::Attribute(
            QInputMethodEvent::TextFormat, range.start - caret, range.length, range.format));
    applyingFormats = true;
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(this, &event);
    applyingFormats = false;
}

void QueryTextField::inputMethodEvent(QInputMethodEvent* event)
{
    QLineEdit::inputMethodEvent(event);
    if (applyingFormats)
        return;
    const bool wasComposing = composing;
    composing = !event->preeditString().isEmpty();
    if (wasComposing && !composing)
        applyFormats();
}

void QueryTextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // A palette from a light to a dark theme needs other colours.
    if (event->type() == QEvent::PaletteChange && !styled.string.isEmpty())
        setStyledQuery(styled);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        update();
}

QRect QueryTextField::textLineRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    area = area.marginsRemoved(textMargins());
    // The clear button sits at the right, inside the contents.
    for (const QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->isVisible() && button->geometry().center().x() > area.center().x())
            area.setRight(std::min(area.right(), button->geometry().left() - 1));
    }
    return area;
}

std::optional<AutoCompleteSuggestionTextField::Geometry> QueryTextField::suggestionGeometry() const
{
    const QString shown = displayText();
    if (shown.isRightToLeft() || !(alignment() & Qt::AlignLeft)
        || layoutDirection() != Qt::LeftToRight)
        return std::nullopt;
    const QRect area = textLineRect();
    const QFontMetricsF metrics(font());
    AutoCompleteSuggestionTextField::Geometry geometry;
    geometry.clearWidth = suggestion.clearTextLength() == 0
        ? 0
        : metrics.horizontalAdvance(shown.left(suggestion.clearTextLength()));
    // Scrolled text no longer starts at the left edge: the suggestion would not line up.
    if (geometry.clearWidth + 2 * lineEditTextMargin > area.width())
        return std::nullopt;
    const int lineTop = area.y() + (area.height() - QFontMetrics(font()).height() + 1) / 2;
    geometry.origin = QPointF(area.x() + lineEditTextMargin, lineTop + metrics.ascent());
    geometry.font = font();
    geometry.hintFont = scaled(font(), hintFontScale / queryFontScale);
    return geometry;
}

void QueryTextField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (suggestion.visibleText().isEmpty() && suggestion.extraTextSuggestion.isEmpty())
        return;
    const auto geometry = suggestionGeometry();
    if (!geometry)
        return;
    QPainter painter(this);
    painter.setClipRect(textLineRect());
    suggestion.draw(painter, *geometry, palette());
}

} // namespace trawler
