#pragma once

#include <QFont>
#include <QPalette>
#include <QPointF>
#include <QString>

class QPainter;
class QWidget;

namespace trawler {

// What lies behind the query field: the grey completion and, after the typed text, a hint. Its
// text holds the whole suggested query with its first units invisible (those the user typed), so
// only the completion shows, right after the typed text; or an invisible copy of the typed text
// with the hint in `extraTextSuggestion`; or "Search" while the field is empty. The query field
// draws it over its own background (QueryTextField), so the two always line up.
class AutoCompleteSuggestionTextField {
public:
    // `drawnIn` is the widget that draws the suggestion; it is repainted on `setNeedsDisplay()`.
    explicit AutoCompleteSuggestionTextField(QWidget* drawnIn);

    // A plain text, all of it visible.
    void setStringValue(const QString& text);
    // The text with its first `clearTextLength` UTF-16 units invisible.
    void setAttributedStringValue(const QString& text, qsizetype clearTextLength);
    const QString& stringValue() const { return text; }
    qsizetype clearTextLength() const { return clearLength; }
    // What shows of the text: all but its invisible first units.
    QString visibleText() const { return text.mid(clearLength); }

    // The hint drawn after the text, behind an em dash; empty: no hint. Only the query field
    // controller sets it, and then marks the field for redrawing.
    QString extraTextSuggestion;
    static QString hintText(const QString& extraTextSuggestion);

    void setNeedsDisplay();

    struct Geometry {
        // Where the first unit of the text stands: its left edge and the baseline.
        QPointF origin;
        // The font of the text and of the query field, and the smaller one of the hint.
        QFont font;
        QFont hintFont;
        // How wide the invisible part is drawn: the typed text as the field shows it.
        qreal clearWidth = 0;
    };
    // Draws the visible part of the text and the hint in the palette's placeholder colour; what
    // lies beyond the painter's clip is not seen (nothing is shortened).
    void draw(QPainter& painter, const Geometry& geometry, const QPalette& palette) const;

    // The space between the text and the hint.
    static constexpr qreal hintGap = 10.0;

private:
    QWidget* drawnIn = nullptr;
    QString text;
    qsizetype clearLength = 0;
};

} // namespace trawler
