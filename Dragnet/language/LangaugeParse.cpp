#include "Dragnet/language/LangaugeParse.h"

#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/TemplateResource.h"
#include "Toolbelt/StringExtensions.h"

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

    // Equal for canonically equal texts (see LanguageText::canonicallyEqual).
    QString canonicalKey(const QString& text)
    {
        return toolbelt::isAscii(QStringView(text)) ? text
                                                    : text.normalized(QString::NormalizationForm_D);
    }

} // namespace

LangaugeParse::LangaugeParse()
    : sentencesWeCanMatchAgainst(LangaugeParseCache::shared().sentencesWeCanMatchAgainst)
    , variableParsers(CommandRegistry::makeVariableParsers())
    , commandMapper(CommandRegistry::makeCommandMapper())
{
    indexTemplates();
}

LangaugeParse::LangaugeParse(std::vector<SentenceTemplate> templates, VariableParserTable parsers,
    CommandCreatorTable creators)
    : sentencesWeCanMatchAgainst(std::move(templates))
    , variableParsers(std::move(parsers))
    , commandMapper(std::move(creators))
{
    indexTemplates();
}

void LangaugeParse::indexTemplates()
{
    leadingVariables_.resize(sentencesWeCanMatchAgainst.size());
    for (size_t index = 0; index < sentencesWeCanMatchAgainst.size(); ++index) {
        const QStringList& words = sentencesWeCanMatchAgainst[index].words;
        if (words.size() >= 2 && variableParsers.contains(words[0])
            && !variableParsers.contains(words[1]))
            leadingVariables_[index] = { words[0], canonicalKey(words[1]) };
        // A template without words matches anywhere; it is kept with the variable ones.
        if (words.isEmpty() || variableParsers.contains(words.front()))
            startingWithVariable_.push_back(index);
        else
            startingWithWord_[canonicalKey(words.front())].push_back(index);
    }
}

void LangaugeParse::forEachTemplateThatCanStart(
    std::span<const SentenceComponent> inputWords, const std::function<void(size_t)>& body) const
{
    if (inputWords.empty()) {
        for (size_t index = 0; index < sentencesWeCanMatchAgainst.size(); ++index)
            body(index);
        return;
    }
    static const std::vector<size_t> none;
    const auto found = startingWithWord_.constFind(canonicalKey(inputWords.front().textLowered));
    const std::vector<size_t>& sameWord = found == startingWithWord_.constEnd() ? none : *found;
    // Both lists are in template order; so is the merge.
    auto variable = startingWithVariable_.begin();
    auto word = sameWord.begin();
    while (variable != startingWithVariable_.end() || word != sameWord.end()) {
        if (word == sameWord.end()
            || (variable != startingWithVariable_.end() && *variable < *word))
            body(*variable++);
        else
            body(*word++);
    }
}

std::optional<size_t> LangaugeParse::wordsTakenBeforeMismatch(size_t templateIndex,
    std::span<const SentenceComponent> inputWords, LeadingReadings& readings) const
{
    const LeadingVariable& lead = leadingVariables_[templateIndex];
    if (lead.variable.isEmpty() || inputWords.empty())
        return std::nullopt;
    auto reading = std::find_if(readings.begin(), readings.end(),
        [&](const auto& known) { return known.first == lead.variable; });
    if (reading == readings.end()) {
        const VariableParserFunction parser = variableParsers.value(lead.variable);
        readings.emplace_back(lead.variable, parser ? parser(inputWords) : std::nullopt);
        reading = std::prev(readings.end());
    }
    // The steps of SentenceTemplate::compare for the first two words, without the copies.
    if (!reading->second)
        return 0;
    const qsizetype taken = reading->second->numberOfConsumedWords;
    if (taken < 0 || size_t(taken) > inputWords.size())
        return 0;
    if (size_t(taken) == inputWords.size())
        return size_t(taken);
    if (canonicalKey(inputWords[size_t(taken)].textLowered) == lead.nextWordKey)
        return std::nullopt;
    return size_t(taken);
}

CommandRecogniserResult LangaugeParse::doesMatch(
    std::span<const SentenceComponent> inputWords) const
{
    CommandRecogniserResult result;
    std::vector<MatchedSentenceTemplate> completeMatches;
    LeadingReadings readings;
    forEachTemplateThatCanStart(inputWords, [&](size_t index) {
        if (const std::optional<size_t> taken
            = wordsTakenBeforeMismatch(index, inputWords, readings)) {
            result.recoginsedParts.insert(
                result.recoginsedParts.end(), inputWords.begin(), inputWords.begin() + *taken);
            return;
        }
        const SentenceTemplate& sentence = sentencesWeCanMatchAgainst[index];
        SentenceTemplateCompareResult compared
            = sentence.compare(inputWords, variableParsers, false);
        result.recoginsedParts.insert(
            result.recoginsedParts.end(), compared.consumed.begin(), compared.consumed.end());
        if (compared.completeMatch && commandMapper.contains(sentence.command))
            completeMatches.push_back({ sentence, std::move(compared.args) });
    });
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
    std::span<const SentenceComponent> inputWords, RepeatedWords repeats) const
{
    // The words of one text, each with its own range. A pass takes words only from the front of
    // what is left, so what is left is always a tail of the input: an index into it, not a
    // list rebuilt at every pass, keeps a long text linear.
    CommandRecogniserResult all;
    SentenceComponentSet recognised;
    size_t start = 0;
    while (start < inputWords.size()) {
        CommandRecogniserResult pass = doesMatch(inputWords.subspan(start));
        std::move(pass.commands.begin(), pass.commands.end(), std::back_inserter(all.commands));
        for (SentenceComponent& word : pass.recoginsedParts) {
            if (recognised.insert(word).second || repeats == RepeatedWords::Keep)
                all.recoginsedParts.push_back(std::move(word));
        }
        // An unrecognised first word is dropped; recognised ones are gone with the others.
        ++start;
        while (start < inputWords.size() && recognised.contains(inputWords[start]))
            ++start;
    }
    return all;
}

} // namespace trawler
