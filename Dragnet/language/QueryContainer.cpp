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

namespace trawler {

namespace {

    bool readShowAppsFromAnywhere()
    {
        const auto defaults = platform::UserDefaults::standard();
        return defaults && defaults->boolForKey(PreferencesKeys::ShowAppsFoundAnywhere);
    }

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

    const auto firstCommandWord = std::find_if(words.begin(), words.end(),
        [](const SentenceComponent& word) { return word.isAfterAColon; });
    const std::vector<SentenceComponent> commandArea(firstCommandWord, words.end());

    SentenceComponentSet consumed;
    for (const auto& command : commandsFoundInQuery)
        consumed.insert(
            command->commandConsumedParts().begin(), command->commandConsumedParts().end());
    // Words that made no command are unused even when a template took them (a phrase begun
    // but not finished, or one whose values make no command, such as an impossible date):
    // searching without them would show a wider result as if it were the one asked for.
    for (const SentenceComponent& word : commandArea) {
        if (!consumed.contains(word)) {
            invalidCommandAreaWords.push_back(word);
            unusedCommandAreaWords.push_back(word);
        }
    }

    const SentenceComponentSet recognisedSet(allRecoginsedParts.begin(), allRecoginsedParts.end());
    for (const SentenceComponent& word : words) {
        if (!recognisedSet.contains(word))
            searchWordParts.push_back(word);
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
    std::vector<SentenceComponent> commandWords;
    for (const SentenceComponent& word : individualWords) {
        if (word.hasColon || word.isAfterAColon)
            commandWords.push_back(word);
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
