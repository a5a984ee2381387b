/*
 * Works out one completion for the text typed so far. `suggestCompletion` first tries to continue
 * a command template with the words behind the colon; failing that, it completes the part from the
 * colon on with a static word, or a text without punctuation with an application name. The helpers
 * are static and work on their arguments, so the only shared state is the source of application
 * names and the set of recent queries, both guarded by `mutex_`.
 */
#include "Dragnet/language/SearchAutoComplete.h"

#include "Dragnet/core/RememberedFolders.h"
#include "Dragnet/language/DateHelper.h"
#include "Dragnet/language/LangaugeParse.h"
#include "Dragnet/language/LanguageText.h"
#include "Dragnet/language/QueryContainer.h"
#include "Toolbelt/StringExtensions.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace trawler {

namespace {

    qsizetype characterCount(const QString& text)
    {
        return qsizetype(toolbelt::characterCount(QStringView(text)));
    }

    // Works on whole code points, so that punctuation stored as a surrogate pair is recognised
    // too. A colon counts as punctuation, but symbols such as `+` or `$` belong to other
    // categories and do not.
    bool holdsPunctuation(const QString& text)
    {
        for (const char32_t codePoint : text.toUcs4()) {
            switch (QChar::category(codePoint)) {
            case QChar::Punctuation_Connector:
            case QChar::Punctuation_Dash:
            case QChar::Punctuation_Open:
            case QChar::Punctuation_Close:
            case QChar::Punctuation_InitialQuote:
            case QChar::Punctuation_FinalQuote:
            case QChar::Punctuation_Other:
                return true;
            default:
                break;
            }
        }
        return false;
    }

} // namespace

// The language guarantees that the static is initialised once, even when several threads make the
// first call together.
SearchAutoComplete& SearchAutoComplete::shared()
{
    // Never destroyed: threads still running while the process exits may reach it.
    static SearchAutoComplete& instance = *new SearchAutoComplete;
    return instance;
}

void SearchAutoComplete::setApplicationNamesSource(std::shared_ptr<ApplicationNamesSource> source)
{
    std::lock_guard lock(mutex_);
    applicationNames_ = std::move(source);
}

QStringList SearchAutoComplete::namesOfAllApps() const
{
    std::shared_ptr<ApplicationNamesSource> source;
    {
        // Only the pointer is copied under the lock. The source is then asked without it, so a
        // slow source does not block the other methods, and the copy keeps it alive if
        // `setApplicationNamesSource` replaces it meanwhile.
        std::lock_guard lock(mutex_);
        source = applicationNames_;
    }
    return source ? source->namesOfAllApps() : QStringList {};
}

void SearchAutoComplete::insertRecentItem(const QString& lowercasedQuery)
{
    std::lock_guard lock(mutex_);
    recentItems_.insert(lowercasedQuery);
}

QSet<QString> SearchAutoComplete::recentItems() const
{
    // The caller gets its own copy and can walk through it without holding the lock.
    std::lock_guard lock(mutex_);
    return recentItems_;
}

QStringList SearchAutoComplete::commandRecognisersAutoCompleteWords()
{
    // The order matters only between words of equal length, where
    // `suggestCommandCompletionUsingStaticWords` keeps the earlier one.
    QStringList words { "ever", "now", "recent", "today", "yesterday", "tomorrow", "modified",
        "changed", "edited", "created", "made", "week" };
    const DateHelper& dates = DateHelper::shared();
    words += dates.monthSymbols;
    words += dates.shortMonthSymbols;
    words += QStringList { "video", "movie", "audio", "text", "shallow", "regex" };
    words += RememberedFolders().folderNames();
    return words;
}

std::optional<AutoCompleteResult> SearchAutoComplete::suggestCompletion(
    const QueryContainer& query) const
{
    const auto [prefix, main] = splitStringAtWhiteSpace(query.baseString);
    // After a space no word is being typed, so there is nothing to complete.
    if (main.isEmpty() || main.endsWith(u' '))
        return std::nullopt;
    // This result is built from the whole `baseString` and needs no prefix, unlike the ones below,
    // which see only `main`.
    if (auto command = suggestCommandCompletion(&query))
        return command;
    // Since a colon is punctuation, application names are tried only for a text without one, and
    // `prefix` is then empty.
    const std::optional<AutoCompleteResult> found = holdsPunctuation(main)
        ? suggestCommandCompletionUsingStaticWords(main)
        : matchWordSet(namesOfAllApps(), main);
    if (!found)
        return std::nullopt;
    // For `foo: yest` the prefix is `foo` and the static word gives `: yesterday`, which together
    // make `foo: yesterday`.
    return AutoCompleteResult { prefix + found->text, found->isMainText };
}

// Cuts in front of a colon, not at white space, and leaves the colon in the second half: `foo:
// yest` becomes `foo` and `: yest`. Without a colon the first half is empty and the second is the
// whole text.
std::pair<QString, QString> SearchAutoComplete::splitStringAtWhiteSpace(const QString& text)
{
    // The first colon that is a character of its own; a colon carrying a combining mark is
    // another character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // `toNextBoundary` returns -1 behind the last character, which ends the loop.
    for (qsizetype end = finder.toNextBoundary(); end > 0;
         start = end, end = finder.toNextBoundary()) {
        if (end - start == 1 && text[start] == u':')
            return { text.left(start), text.mid(start) };
    }
    return { QString(), text };
}

std::optional<AutoCompleteResult> SearchAutoComplete::suggestCommandCompletion(
    const QueryContainer* query)
{
    if (!query)
        return std::nullopt;
    // Words in front of the colon are names to search for and must not be matched against command
    // templates.
    std::vector<SentenceComponent> words;
    for (const SentenceComponent& word : query->searchWordParts)
        if (word.isAfterAColon)
            words.push_back(word);
    // The shared recogniser holds the same templates and tables a fresh one would be built
    // with, without rebuilding them on every keystroke.
    const std::shared_ptr<const LangaugeParse> recogniser = QueryContainer::langauge();
    if (!recogniser)
        return std::nullopt;
    const std::optional<PartialTemplateMatch> match
        = recogniser->lastLongestMatchingPartialTemplate(words);
    if (!match || query->searchWordParts.empty())
        return std::nullopt;
    const QStringList& templateWords = match->result.sentenceTemplate.words;
    // All template words are matched already, so no next word is left to offer.
    if (match->result.totalMatches >= templateWords.size())
        return std::nullopt;
    // `totalMatches` counts template words, not typed ones, so it is the index of the first
    // template word still unmatched.
    const QString& offered = templateWords[match->result.totalMatches];
    // The word being completed is the one the partial match tested: the first command word it
    // did not take. It is offered only when that word ends the text, and only its own range is
    // replaced, so words typed elsewhere in the text stay as they are.
    const auto typed = std::find_if(words.begin(), words.end(), [&](const SentenceComponent& w) {
        // Words are equal only at the same place in the text, so a word typed twice is not taken
        // for consumed because its twin was.
        return std::find(match->allConsumed.begin(), match->allConsumed.end(), w)
            == match->allConsumed.end();
    });
    if (typed == words.end() || typed->position.upperBound != query->baseString.size())
        return std::nullopt;
    // With `foo: edited to`, a match that took only `edited` and a template that goes on with
    // `today`, the typed word `to` covers 12 to 14. The first 12 units are kept and the result is
    // `foo: edited today`.
    return AutoCompleteResult { query->baseString.left(typed->position.lowerBound) + offered,
        true };
}

std::optional<AutoCompleteResult> SearchAutoComplete::suggestCommandCompletionUsingStaticWords(
    const QString& forString)
{
    const QStringList list = commandRecognisersAutoCompleteWords();
    const std::vector<SentenceComponent> words = SentenceComponent::parseWords(forString);
    if (words.empty())
        return std::nullopt;
    // Only the last word is completed; earlier ones stay in the text untouched.
    const QString typed = LanguageText::lowered(words.back().textLowered);
    if (typed.isEmpty())
        return std::nullopt;
    QString chosen;
    qsizetype chosenLength = 0;
    for (const QString& word : list) {
        if (!LanguageText::hasPrefix(LanguageText::lowered(word), typed))
            continue;
        const qsizetype length = characterCount(word);
        // The longest candidate wins, and the first one among equals: of `today` and `tomorrow`,
        // typing `to` selects `tomorrow`.
        if (chosen.isEmpty() || length > chosenLength) {
            chosen = word;
            chosenLength = length;
        }
    }
    if (chosen.isEmpty())
        return std::nullopt;
    // `typed` is lower-cased while the text may not be, hence the search without regard to case.
    // It runs from the end because the word being completed is the last one.
    const qsizetype found = forString.lastIndexOf(typed, -1, Qt::CaseInsensitive);
    if (found < 0)
        return std::nullopt;
    QString text = forString;
    // For `: yest` this removes four units at offset 2 and leaves `: `, to which `yesterday` is
    // appended.
    text.remove(found, typed.size());
    return AutoCompleteResult { text + chosen, true };
}

// Picks a name that contains all typed parts, in two ranks. A name that starts with the typed text
// beats one that only contains the parts: for `chro`, `chromium` replaces `google chrome` although
// it is shorter. The text returned is the lower-cased name, not its original spelling.
std::optional<AutoCompleteResult> SearchAutoComplete::matchWordSet(
    const QStringList& stringsWeCanMatchAgainst, const QString& forString)
{
    // Skipping empty parts keeps doubled spaces from adding parts that would match everything.
    const QStringList parts = forString.split(u' ', Qt::SkipEmptyParts);
    QString kept;
    qsizetype keptLength = 0;
    bool isPrefix = false;
    for (const QString& name : stringsWeCanMatchAgainst) {
        const QString lowered = LanguageText::lowered(name);
        const bool qualifies = std::all_of(parts.begin(), parts.end(),
            [&](const QString& part) { return lowered.contains(part); });
        if (!qualifies)
            continue;
        // Among names with the typed prefix the last in the list stays, because each one
        // overwrites `kept`.
        if (LanguageText::hasPrefix(lowered, forString)) {
            kept = lowered;
            // From here on names without the prefix are no longer considered, however long they
            // are.
            isPrefix = true;
        } else if (!isPrefix) {
            const qsizetype length = characterCount(lowered);
            // An empty `kept` means that nothing was chosen yet, so an empty name must not get in.
            // After the first choice only a strictly longer name replaces it.
            if ((kept.isEmpty() && !lowered.isEmpty())
                || (!kept.isEmpty() && length > keptLength)) {
                kept = lowered;
                keptLength = length;
            }
        }
    }
    if (kept.isEmpty())
        return std::nullopt;
    return AutoCompleteResult { kept, isPrefix };
}

} // namespace trawler
