#include "Dragnet/querywindow/QueryTextFieldsVC.h"

#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/querywindow/QueryTextField.h"
#include "Platform/dispatch/Operation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <atomic>

namespace trawler {

const QString QueryTextFieldsVC::emptyFieldSuggestion = QStringLiteral("Search");

namespace {
    std::string nextFieldKey(const char* what)
    {
        static std::atomic<unsigned long> fields { 0 };
        return GCDAdditions::callSiteKey() + ":" + what + std::to_string(++fields);
    }
} // namespace

QueryTextFieldsVC::QueryTextFieldsVC(QWidget* parent)
    : QWidget(parent)
    , searchKey(nextFieldKey("search"))
    , suggestionKey(nextFieldKey("suggestion"))
{
    setObjectName(QStringLiteral("QueryTextFieldsVC"));
    searchInput = new QueryTextField(this);
    searchInput->setObjectName(QStringLiteral("searchInput"));
    searchInput->setAccessibleName(emptyFieldSuggestion);
    searchInput->setClearButtonEnabled(true);
    // One more than the parser takes: the field itself never holds a long paste (laying out a
    // megabyte on every keystroke would hold the window), and the one character over tells that
    // something was cut, which the field then says.
    searchInput->setMaxLength(static_cast<int>(QueryContainer::maximumParsedLength + 1));
    searchInputBelowText = &searchInput->belowText();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(searchInput);
    setFocusProxy(searchInput);
    viewDidLoad();
}

QueryTextFieldsVC::~QueryTextFieldsVC()
{
    for (const std::string& key : { searchKey, suggestionKey }) {
        GCDAdditions::cancelOperation(key);
        GCDAdditions::forgetKey(key);
    }
    if (previousErrorHiliteOperation)
        previousErrorHiliteOperation->cancel();
}

void QueryTextFieldsVC::viewDidLoad()
{
    // Every edit by the user (typing, pasting, cutting, undoing); not texts set by the program.
    connect(searchInput, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    searchInput->installEventFilter(this);
    updateQueryContainer();
}

QString QueryTextFieldsVC::trimAtNewLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n'))
            return text.left(i);
    return text;
}

QString QueryTextFieldsVC::cutToParsedLength(const QString& text, qsizetype& cursor)
{
    const qsizetype excess = text.size() - QueryContainer::maximumParsedLength;
    cursor = std::clamp<qsizetype>(cursor, 0, text.size());
    if (excess <= 0)
        return text;
    qsizetype start = std::max<qsizetype>(0, cursor - excess);
    qsizetype end = start + excess;
    // Never half a character: a surrogate pair goes whole.
    if (start > 0 && text[start - 1].isHighSurrogate() && text[start].isLowSurrogate())
        --start;
    if (end < text.size() && text[end].isLowSurrogate() && text[end - 1].isHighSurrogate())
        ++end;
    cursor = start;
    return text.left(start) + text.mid(end);
}

QString QueryTextFieldsVC::lengthNoticeText()
{
    return QStringLiteral("A query holds at most %1 characters: the rest was left out.")
        .arg(QLocale().toString(static_cast<qlonglong>(QueryContainer::maximumParsedLength)));
}

void QueryTextFieldsVC::setFieldText(const QString& text, qsizetype cursor)
{
    // Longer texts are parsed on every keystroke, on the GUI thread: they are cut, and the field
    // says so instead of dropping the rest unseen.
    const QString kept = cutToParsedLength(text, cursor);
    if (kept != searchInput->text()) {
        searchInput->setText(kept);
        searchInput->setCursorPosition(static_cast<int>(cursor));
    }
    showLengthNotice(kept.size() != text.size());
}

void QueryTextFieldsVC::showLengthNotice(bool cut)
{
    const QString notice = cut ? lengthNoticeText() : QString();
    const bool changed = notice != lengthNotice_;
    lengthNotice_ = notice;
    searchInput->setToolTip(notice);
    searchInput->setAccessibleDescription(notice);
    // Every cut is told where the user looks, also a key typed at the end of a full field.
    if (cut)
        QToolTip::showText(
            searchInput->mapToGlobal(QPoint(0, searchInput->height())), notice, searchInput);
    else if (changed)
        QToolTip::hideText();
}

void QueryTextFieldsVC::controlTextDidChange()
{
    const QString text = searchInput->text();
    const QString oneLine = trimAtNewLine(text);
    // Written back only when something was cut: writing a text moves the caret to its end.
    setFieldText(oneLine, oneLine == text ? searchInput->cursorPosition() : oneLine.size());

    QPointer<QueryTextFieldsVC> self(this);
    GCDAdditions::cancelPreviousThenPerform(searchKey, searchDelay, [self] {
        if (self && self->delegate)
            self->delegate->performSearchAfterTyping();
    });
    updateQueryContainer();
    setAutoCompleteString();
    hiliteCommands();
}

QueryContainerPtr QueryTextFieldsVC::queryToSearch(const SearchLocation& location)
{
    // A text set by the program reaches no change handler; the parse is then made here.
    QString text = searchInput->text();
    text.replace(u'\n', u' ');
    if (!currentQuery || currentQuery->baseString != text)
        updateQueryContainer();
    return std::make_shared<const QueryContainer>(currentQuery->at(location));
}

void QueryTextFieldsVC::updateQueryContainer()
{
    currentQuery = std::make_shared<const QueryContainer>(searchInput->text(), std::nullopt);
}

void QueryTextFieldsVC::setAutoCompleteString()
{
    if (!currentQuery)
        return;
    lastAutoCompleteResult = SearchAutoComplete::shared().suggestCompletion(*currentQuery);
    const QString typed = searchInput->text();
    if (lastAutoCompleteResult && lastAutoCompleteResult->isMainText) {
        setBelowText(lastAutoCompleteResult->text, typed.size());
        searchInputBelowText->extraTextSuggestion.clear();
    } else if (lastAutoCompleteResult) {
        setBelowText(typed, typed.size());
        searchInputBelowText->extraTextSuggestion = lastAutoCompleteResult->text;
    } else {
        searchInputBelowText->setStringValue(typed.isEmpty() ? emptyFieldSuggestion : QString());
        searchInputBelowText->extraTextSuggestion.clear();
    }
    searchInputBelowText->setNeedsDisplay();

    if (searchInputBelowText->stringValue() == emptyFieldSuggestion)
        return;
    QPointer<QueryTextFieldsVC> self(this);
    GCDAdditions::cancelPreviousThenPerform(suggestionKey, suggestionLifetime, [self] {
        if (self)
            self->clearSuggestion();
    });
}

void QueryTextFieldsVC::setBelowText(const QString& text, qsizetype clearTextLength)
{
    searchInputBelowText->setAttributedStringValue(text, std::min(clearTextLength, text.size()));
}

void QueryTextFieldsVC::clearSuggestion()
{
    searchInputBelowText->setStringValue(QString());
    searchInputBelowText->extraTextSuggestion.clear();
    searchInputBelowText->setNeedsDisplay();
}

void QueryTextFieldsVC::hiliteCommands()
{
    const QFont font = searchInput->font();
    if (!currentQuery)
        return;
    StyledQueryString styled = currentQuery->styleQueryString(font);
    // The words that make no command include those of a phrase still being typed; they turn red
    // only when the text has stood still for the delay, not under the user's fingers.
    const StyledQueryString typing { styled.string,
        [&] {
            std::vector<QueryStyleRun> runs;
            for (const QueryStyleRun& run : styled.runs)
                if (run.foregroundColor != StyledQueryString::unrecognisedCommandColor())
                    runs.push_back(run);
            return runs;
        }() };
    searchInput->setStyledQuery(typing);

    const std::vector<TextRange> ranges = partLocationsToRanges(
        currentQuery->invalidCommandAreaWords, currentQuery->baseStringLowercase);
    if (!ranges.empty()) {
        if (previousErrorHiliteOperation)
            previousErrorHiliteOperation->cancel();
        QPointer<QueryTextFieldsVC> self(this);
        previousErrorHiliteOperation = GCDAdditions::perform(
            errorHiliteDelay, [self, styled = std::move(styled), ranges, font]() mutable {
                if (!self)
                    return;
                for (const TextRange& range : ranges)
                    styled.runs.push_back(
                        { range, font, StyledQueryString::unrecognisedCommandColor() });
                self->searchInput->setStyledQuery(styled);
            });
    } else if (previousErrorHiliteOperation) {
        // Nothing is wrong any more: the pending colouring goes, the text stays.
        previousErrorHiliteOperation->cancel();
        previousErrorHiliteOperation.reset();
    }
}

QString QueryTextFieldsVC::stringValue() const { return searchInput->text(); }

void QueryTextFieldsVC::focusSearchInput(bool selectAll)
{
    searchInput->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        searchInput->selectAll();
}

void QueryTextFieldsVC::setSearchText(const QString& text) { searchInput->setText(text); }

void QueryTextFieldsVC::watchKeys(QObject* filter) { searchInput->installEventFilter(filter); }

bool QueryTextFieldsVC::isSearchInput(const QObject* object) const
{
    return object && object == searchInput;
}

void QueryTextFieldsVC::setStringValue(const QString& text)
{
    qsizetype cursor = text.size();
    const QString kept = cutToParsedLength(text, cursor);
    searchInput->setText(kept);
    showLengthNotice(kept.size() != text.size());
    updateQueryContainer();
    setAutoCompleteString();
    hiliteCommands();
}

void QueryTextFieldsVC::setSelection(TextRange range)
{
    searchInput->setFocus(Qt::OtherFocusReason);
    const qsizetype length = searchInput->text().size();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, length);
    searchInput->setSelection(static_cast<int>(start), static_cast<int>(end - start));
}

void QueryTextFieldsVC::acceptSuggestion()
{
    if (!currentQuery)
        return;
    // Asked again: the suggestion shown may have been cleared by now.
    const auto answer = SearchAutoComplete::shared().suggestCompletion(*currentQuery);
    if (!answer)
        return;
    searchInput->setText(answer->text);
    controlTextDidChange();
}

bool QueryTextFieldsVC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != searchInput || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Tab:
        // Tab never moves the focus out of the query field.
        acceptSuggestion();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The text is searched now: the search waiting for the typing pause would only start it
        // again, emptying the results just shown.
        GCDAdditions::cancelOperation(searchKey);
        if (delegate)
            delegate->performSearchOnReturn();
        return false;
    case Qt::Key_Escape:
        // The window goes on to stop the running search.
        clearSuggestion();
        return false;
    default:
        return false;
    }
}

} // namespace trawler
