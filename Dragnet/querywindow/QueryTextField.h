#pragma once

#include "Dragnet/language/StyledQueryString.h"
#include "Dragnet/querywindow/AutoCompleteSuggestionTextField.h"

#include <QLineEdit>
#include <QList>
#include <QTextLayout>

namespace trawler {

// The editable query field: a line edit that shows the query in the colours of the query language
// (command words, unrecognised words) and draws the suggestion field's completion and hint right
// after the typed text. The colours go into the line edit's own text layout, so the caret, the
// selection and the scrolling stay the line edit's; no rich-text document is made per keystroke.
class QueryTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit QueryTextField(QWidget* parent = nullptr);

    // Shows the text in the colours of `styled`, each made to read on the field's background;
    // keeps the caret and the selection.
    void setStyledQuery(const StyledQueryString& styled);
    // The colour formats shown now, in the field's text (for tests and pictures).
    const QList<QTextLayout::FormatRange>& shownFormats() const { return formats; }

    AutoCompleteSuggestionTextField& belowText() { return suggestion; }
    const AutoCompleteSuggestionTextField& belowText() const { return suggestion; }

    // Where the suggestion is drawn, or nothing while it would not line up with the typed text
    // (text scrolled, right-to-left or aligned otherwise).
    std::optional<AutoCompleteSuggestionTextField::Geometry> suggestionGeometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyFormats();
    QRect textLineRect() const;

    AutoCompleteSuggestionTextField suggestion;
    // What the colours were made from, for a change of palette.
    StyledQueryString styled;
    QList<QTextLayout::FormatRange> formats;
    // An input method is composing text: the colours wait until it has committed.
    bool composing = false;
    bool applyingFormats = false;
};

} // namespace trawler
