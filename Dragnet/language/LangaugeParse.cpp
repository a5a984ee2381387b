#include "Dragnet/language/LangaugeParse.h"

#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/TemplateResource.h"
#include "Toolbelt/CollectionExtensions.h"

#include <algorithm>

namespace trawler {

namespace {

    // The shipped templates, read, descrambled and parsed once per process. A failed read leaves
    // the list empty for the whole run.
    struct LangaugeParseCache {
        std::vector<SentenceTemplate> sentencesWeCanMatchAgainst;

        static const LangaugeParseCache& shared()
        {
            static const LangaugeParseCache instance { TemplateResource::templatesFromFile(
                TemplateResource::resourcePath()) };
            return instance;
        }
    };

    bool contains(const std::vector<SentenceComponent>& words, const SentenceComponent& word)
    {
        return std::find(words.begin(), words.end(), word) != words.end();
    }

} // namespace

LangaugeParse::LangaugeParse()
    : sentencesWeCanMatchAgainst(LangaugeParseCache::shared().sentencesWeCanMatchAgainst)
    , variableParsers(CommandRegistry::makeVariableParsers())
    , commandMapper(CommandRegistry::makeCommandMapper())
{
}

LangaugeParse::LangaugeParse(std::vector<SentenceTemplate> templates, VariableParserTable parsers,
    CommandCreatorTable creators)
    : sentencesWeCanMatchAgainst(std::move(templates))
    , variableParsers(std::move(parsers))
    , commandMapper(std::move(creators))
{
}

CommandRecogniserResult LangaugeParse::doesMatch(
    std::span<const SentenceComponent> inputWords) const
{
    CommandRecogniserResult result;
    std::vector<MatchedSentenceTemplate> completeMatches;
    for (const SentenceTemplate& sentence : sentencesWeCanMatchAgainst) {
        SentenceTemplateCompareResult compared
            = sentence.compare(inputWords, variableParsers, false);
        result.recoginsedParts.insert(
            result.recoginsedParts.end(), compared.consumed.begin(), compared.consumed.end());
        if (compared.completeMatch && commandMapper.contains(sentence.command))
            completeMatches.push_back({ sentence, std::move(compared.args) });
    }
    const std::optional<MatchedSentenceTemplate> best = bestTemplate(completeMatches);
    if (!best)
        return result;
    const CommandCreatorFunction& creator = commandMapper[best->sentenceTemplate.command];
    std::shared_ptr<CommandImplementation> command;
    if (creator)
        command = creator(best->sentenceTemplate.command, best->args);
    if (!command)
        return result;
    command->setCommandConsumedParts(result.recoginsedParts);
    result.commands.push_back(std::move(command));
    return result;
}

std::optional<CommandRecogniserResult> LangaugeParse::allMatches(
    std::span<const SentenceComponent> inputWords) const
{
    CommandRecogniserResult all;
    std::vector<SentenceComponent> remaining(inputWords.begin(), inputWords.end());
    while (!remaining.empty()) {
        const SentenceComponent first = remaining.front();
        CommandRecogniserResult pass = doesMatch(remaining);
        std::move(pass.commands.begin(), pass.commands.end(), std::back_inserter(all.commands));
        all.recoginsedParts.insert(
            all.recoginsedParts.end(), pass.recoginsedParts.begin(), pass.recoginsedParts.end());
        std::erase_if(remaining,
            [&](const SentenceComponent& word) { return contains(all.recoginsedParts, word); });
        if (!contains(all.recoginsedParts, first))
            toolbelt::remove(remaining, first);
    }
    return all;
}

} // namespace trawler
