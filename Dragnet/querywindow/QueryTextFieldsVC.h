#pragma once

#include "Dragnet/core/SearchLocation.h"
#include "Dragnet/language/SearchAutoComplete.h"
#include "Dragnet/querywindow/QueryTextField.h"
#include "Dragnet/querywindow/QueryTextFieldsInterface.h"
#include "Dragnet/results/QueryWindowContentControllerInterface.h"
#include "Dragnet/store/SearchDataSource.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Operation;
}

namespace trawler {

// The query input at the top of a query window. Every change keeps the text to one line, parses it
// again, shows a completion behind the typed text, colours the command words and asks the window
// to search 0.66 s after the last change. Return searches at once (and drops the search waiting
// for the pause), Tab takes the completion, Escape clears it. Words that make no command turn red
// once the text has stood for 3 s.
//
// The delays are this window's own: typing in one window never cancels another window's search
// or its suggestion's clearing.
class QueryTextFieldsVC : public QWidget, public QueryTextFieldsInterface {
    Q_OBJECT
public:
    static constexpr double searchDelay = 0.66;
    static constexpr double suggestionLifetime = 5.0;
    static constexpr double errorHiliteDelay = 3.0;
    static const QString emptyFieldSuggestion;

    explicit QueryTextFieldsVC(QWidget* parent = nullptr);
    ~QueryTextFieldsVC() override;

    void viewDidLoad();
    // The typing steps: one line, the delayed search, the parse, the suggestion, the colours.
    void controlTextDidChange();
    // `currentQuery` from the field's text, without a location.
    void updateQueryContainer();
    // The query of the field's text at a location, for a search: `currentQuery` as parsed
    // already (parsed now only when the program changed the text since), given the location.
    QueryContainerPtr queryToSearch(const SearchLocation& location);
    // Shows the completion of the current query, the hint, or "Search" in an empty field.
    void setAutoCompleteString();
    void setBelowText(const QString& text, qsizetype clearTextLength);
    // Colours the command words now, and the words that make no command after the delay.
    void hiliteCommands();

    // The field takes the keyboard focus, with its whole text selected when asked.
    void focusSearchInput(bool selectAll = false);
    // Puts the text into the field as it stands; the typing steps are the caller's to run.
    void setSearchText(const QString& text);
    // Key presses in the field go first to `filter` (the window's keys between its areas).
    void watchKeys(QObject* filter);
    bool isSearchInput(const QObject* object) const;

    // QueryTextFieldsInterface
    QString stringValue() const override;
    void setStringValue(const QString& text) override;
    void setSelection(TextRange range) override;

    // The text up to its first line break.
    static QString trimAtNewLine(const QString& text);
    // A text cut to the most the parser takes (QueryContainer::maximumParsedLength): the excess
    // leaves from just before `cursor`, where an insertion ends, as a field with a maximum length
    // drops the end of what is inserted. `cursor` becomes the place the caret belongs.
    static QString cutToParsedLength(const QString& text, qsizetype& cursor);
    // What the field says, as its tool tip and in a tip shown at once, when it cut a text to the
    // parsed length; empty while nothing was cut by the last change.
    static QString lengthNoticeText();
    const QString& lengthNotice() const { return lengthNotice_; }
    // The keys under which this field's delayed search and suggestion clearing wait.
    const std::string& searchDelayKey() const { return searchKey; }
    const std::string& suggestionClearingKey() const { return suggestionKey; }

    QueryTextField* searchInput = nullptr;
    AutoCompleteSuggestionTextField* searchInputBelowText = nullptr;
    // The pending red colouring of the words that make no command.
    std::shared_ptr<platform::Operation> previousErrorHiliteOperation;
    WeakContentController delegate;
    QueryContainerPtr currentQuery;
    std::optional<AutoCompleteResult> lastAutoCompleteResult;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void acceptSuggestion();
    void clearSuggestion();
    // Writes `text` into the field, cut to the parsed length when longer (saying so), with the
    // caret at `cursor`.
    void setFieldText(const QString& text, qsizetype cursor);
    void showLengthNotice(bool cut);

    QString lengthNotice_;

    std::string searchKey;
    std::string suggestionKey;
};

} // namespace trawler
