#include "Dragnet/language/QueryContainer.h"

#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/LanguageText.h"
#include "Dragnet/language/NotIncludingWords.h"
#include "Dragnet/language/ResultsSQLCacheSearch.h"
#include "Dragnet/language/WildcardWords.h"
#include "Platform/foundation/UserDefaults.h"
#include "Toolbelt/StringExtensions.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>

namespace trawler {

namespace {

    bool readShowAppsFromAnywhere()
    {
        const auto defaults = platform::UserDefaults::standard();
        return defaults && defaults->boolForKey(PreferencesKeys::ShowAppsFoundAnywhere);
    }

    // Finds words of one text by their place in it, without copying them. The words of a text
    // stand in order, each beginning after the one before it ends; the lists the recogniser
    // gives back name them in runs, so the word after the last one found is tried first.
    class WordPlaces {
    public:
        explicit WordPlaces(const std::vector<SentenceComponent>& words)
            : words(words)
        {
        }

        std::optional<size_t> find(const SentenceComponent& word)
        {
            for (const size_t guess : { next, runStart }) {
                if (guess < words.size() && words[guess] == word)
                    return found(guess);
            }
            const auto place = std::lower_bound(words.begin(), words.end(), word,
                [](const SentenceComponent& a, const SentenceComponent& b) {
                    return a.position.lowerBound < b.position.lowerBound;
                });
            if (place == words.end() || !(*place == word))
                return std::nullopt;
            runStart = size_t(place - words.begin());
            return found(runStart);
        }

    private:
        size_t found(size_t at)
        {
            next = at + 1;
            return at;
        }

        const std::vector<SentenceComponent>& words;
        size_t next = 0;
        size_t runStart = 0;
    };

    // One leading asterisk, then one trailing asterisk, removed.
    QString withoutWildcards(const QString& text)
    {
        const QStringView withoutLeading = toolbelt::dropPrefix(QStringView(text), u"*");
        return toolbelt::dropSuffix(withoutLeading, u"*").toString();
    }

} // namespace

QueryContainer::QueryContainer()
    : showAppsFromAnywhere(readShowAppsFromAnywhere())
{
    ResultsSQLCacheSearch::install();
}

QueryContainer::QueryContainer(const QString& text, std::optional<SearchLocation> location)
    : showAppsFromAnywhere(readShowAppsFromAnywhere())
{
    ResultsSQLCacheSearch::install();
    baseString = text;
    baseString.replace(u'\n', u' ');
    whereLocation = std::move(location);
    baseStringLowercase = LanguageText::lowered(baseString);

    const std::vector<SentenceComponent> words = SentenceComponent::parseWords(baseString, 0);

    CommandRecogniserResult recognised = parseCommands(words);
    commandsFoundInQuery = std::move(recognised.commands);
    allRecoginsedParts = std::move(recognised.recoginsedParts);

    // Marks by word index rather than sets of copied words: a long paste has thousands of
    // words, and each command lists the words of every template compared with it.
    WordPlaces places(words);
    std::vector<bool> consumed(words.size(), false);
    for (const auto& command : commandsFoundInQuery) {
        for (const SentenceComponent& word : command->commandConsumedWords()) {
            if (const std::optional<size_t> at = places.find(word))
                consumed[*at] = true;
        }
    }
    // Words that made no command are unused even when a template took them (a phrase begun
    // but not finished, or one whose values make no command, such as an impossible date):
    // searching without them would show a wider result as if it were the one asked for.
    const auto firstCommandWord = std::find_if(words.begin(), words.end(),
        [](const SentenceComponent& word) { return word.isAfterAColon; });
    for (auto word = firstCommandWord; word != words.end(); ++word) {
        if (!consumed[size_t(word - words.begin())])
            invalidCommandAreaWords.push_back(*word);
    }
    unusedCommandAreaWords = invalidCommandAreaWords;

    std::vector<bool> recognisedAt(words.size(), false);
    size_t recognisedCount = 0;
    for (const SentenceComponent& word : allRecoginsedParts) {
        const std::optional<size_t> at = places.find(word);
        if (at && !recognisedAt[*at]) {
            recognisedAt[*at] = true;
            ++recognisedCount;
        }
    }
    searchWordParts.reserve(words.size() - recognisedCount);
    for (size_t at = 0; at < words.size(); ++at) {
        if (!recognisedAt[at])
            searchWordParts.push_back(words[at]);
    }

    std::vector<SentenceComponent> plainWords;
    QStringList minusWords;
    for (const SentenceComponent& word : searchWordParts) {
        if (word.isAfterAColon)
            continue;
        if (word.textLowered.startsWith(u'-'))
            minusWords.append(word.textLowered);
        else
            plainWords.push_back(word);
    }
    if (!minusWords.isEmpty())
        commandsFoundInQuery.push_back(std::make_shared<NotIncludingWords>(minusWords));

    QStringList asteriskWords;
    for (const SentenceComponent& word : plainWords) {
        if (word.textLowered.contains(u'*'))
            asteriskWords.append(word.textLowered);
    }
    if (!asteriskWords.isEmpty())
        commandsFoundInQuery.push_back(std::make_shared<WildcardWords>(asteriskWords));

    // Names are compared in composed form, so the words are too: a word typed or pasted
    // decomposed finds the same names.
    const auto comparable = [](const QString& word) {
        return toolbelt::isAscii(QStringView(word)) ? word
                                                    : word.normalized(QString::NormalizationForm_C);
    };
    for (SentenceComponent word : plainWords) {
        word.textLowered = comparable(withoutWildcards(word.textLowered));
        word.textOriginalCase = comparable(withoutWildcards(word.textOriginalCase));
        searchWordStrings.append(word.textLowered);
        searchWordStringsOriginalCase.append(word.textOriginalCase);
        if (word.wasInQuotes)
            searchWordPartsInQuotesBeforeCommands.push_back(std::move(word));
    }

    for (const auto& command : commandsFoundInQuery)
        searchWordStrings.append(command->commandImpExtraSearchStrings());

    querySearchArguments = computeQuerySearchArguments();
}

namespace {

    struct SharedLanguage {
        std::mutex lock;
        std::shared_ptr<const LangaugeParse> shared;
        uint64_t sharedGeneration = 0;
        std::shared_ptr<const LangaugeParse> replacement;
    };

    SharedLanguage& sharedLanguage()
    {
        // Never destroyed: threads still running while the process exits may reach it.
        static SharedLanguage& instance = *new SharedLanguage;
        return instance;
    }

} // namespace

void QueryContainer::overrideLanguageForTesting(std::shared_ptr<const LangaugeParse> parse)
{
    SharedLanguage& s = sharedLanguage();
    std::lock_guard guard(s.lock);
    s.replacement = std::move(parse);
}

std::shared_ptr<const LangaugeParse> QueryContainer::langauge()
{
    SharedLanguage& s = sharedLanguage();
    std::lock_guard guard(s.lock);
    if (s.replacement)
        return s.replacement;
    auto& shared = s.shared;
    auto& sharedGeneration = s.sharedGeneration;
    const uint64_t generation = CommandRegistry::generation();
    if (!shared || sharedGeneration != generation) {
        shared = std::make_shared<const LangaugeParse>();
        sharedGeneration = generation;
    }
    return shared;
}

CommandRecogniserResult QueryContainer::parseCommands(
    const std::vector<SentenceComponent>& individualWords)
{
    const auto isCommandWord
        = [](const SentenceComponent& word) { return word.hasColon || word.isAfterAColon; };
    // Once a colon is read every later word stands behind it, so the command words are the
    // tail of the text from the first of them, and need no copy.
    const auto first = std::find_if(individualWords.begin(), individualWords.end(), isCommandWord);
    std::span<const SentenceComponent> commandWords(first, individualWords.end());
    std::vector<SentenceComponent> picked;
    if (!std::all_of(commandWords.begin(), commandWords.end(), isCommandWord)) {
        std::copy_if(first, individualWords.end(), std::back_inserter(picked), isCommandWord);
        commandWords = picked;
    }
    std::optional<CommandRecogniserResult> matched
        = langauge()->allMatches(commandWords, RepeatedWords::SkipRepeats);
    return matched ? std::move(*matched) : CommandRecogniserResult();
}

QuerySearchArguments QueryContainer::computeQuerySearchArguments() const
{
    QuerySearchArguments arguments;
    for (const auto& command : commandsFoundInQuery)
        command->commandImpQuerySearchArguments(arguments);
    if (!arguments.word && !searchWordStrings.isEmpty())
        arguments.word = searchWordStrings.front();
    return arguments;
}

bool QueryContainer::isSomethingToDo() const
{
    if (std::any_of(commandsFoundInQuery.begin(), commandsFoundInQuery.end(),
            [](const auto& command) { return command->commandStopsWordBasedSearches(); }))
        return false;
    if (std::any_of(commandsFoundInQuery.begin(), commandsFoundInQuery.end(),
            [](const auto& command) { return !command->commandIsOnlyAFilter(); }))
        return true;
    return !searchWordStrings.isEmpty();
}

bool QueryContainer::readsSizesOrDates() const
{
    return std::any_of(commandsFoundInQuery.begin(), commandsFoundInQuery.end(),
        [](const auto& command) { return command && command->commandReadsSizesOrDates(); });
}

QString QueryContainer::debugDescription() const
{
    QString description = baseString + QStringLiteral(": ");
    for (const auto& command : commandsFoundInQuery)
        description += command->debugDescription();
    return description;
}

bool QueryContainer::operator==(const QueryContainer& other) const
{
    return LanguageText::canonicallyEqual(baseString, other.baseString);
}

} // namespace trawler
