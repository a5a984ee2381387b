#include "Dragnet/language/LangaugeParse.h"

#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/TemplateResource.h"
#include "Toolbelt/StringExtensions.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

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
    QHash<QString, int> variableIds;
    for (auto it = variableParsers.constBegin(); it != variableParsers.constEnd(); ++it) {
        variableIds.insert(it.key(), int(parsers_.size()));
        parsers_.push_back(it.value());
    }
    steps_.resize(sentencesWeCanMatchAgainst.size());
    hasCreator_.resize(sentencesWeCanMatchAgainst.size());
    for (size_t index = 0; index < sentencesWeCanMatchAgainst.size(); ++index) {
        const SentenceTemplate& sentence = sentencesWeCanMatchAgainst[index];
        for (const QString& word : sentence.words) {
            const auto variable = variableIds.constFind(word);
            if (variable != variableIds.constEnd()) {
                steps_[index].push_back({ true, *variable });
                continue;
            }
            const QString key = canonicalKey(word);
            auto literal = literalIds_.constFind(key);
            if (literal == literalIds_.constEnd())
                literal = literalIds_.insert(key, int(literalIds_.size()));
            steps_[index].push_back({ false, *literal });
        }
        hasCreator_[index] = commandMapper.contains(sentence.command);
        allTemplates_.push_back(index);
        // A template without words matches anywhere; it is kept with the variable ones.
        if (steps_[index].empty() || steps_[index].front().isVariable)
            startingWithVariable_.push_back(index);
    }
    startingWithLiteral_.assign(size_t(literalIds_.size()), startingWithVariable_);
    for (size_t index = 0; index < steps_.size(); ++index) {
        if (!steps_[index].empty() && !steps_[index].front().isVariable)
            startingWithLiteral_[size_t(steps_[index].front().id)].push_back(index);
    }
    for (std::vector<size_t>& templates : startingWithLiteral_)
        std::sort(templates.begin(), templates.end());
}

int LangaugeParse::literalId(const SentenceComponent& word) const
{
    return literalIds_.value(canonicalKey(word.textLowered), -1);
}

const std::vector<size_t>& LangaugeParse::templatesThatCanStartWith(int firstLiteral) const
{
    return firstLiteral < 0 ? startingWithVariable_ : startingWithLiteral_[size_t(firstLiteral)];
}

const std::vector<size_t>& LangaugeParse::templatesThatCanStart(
    std::span<const SentenceComponent> inputWords) const
{
    if (inputWords.empty())
        return allTemplates_;
    return templatesThatCanStartWith(literalId(inputWords.front()));
}

// Compares templates with the words of one input, the way SentenceTemplate::compare does, but
// without copies: each word's literal number is looked up once, and within a pass each
// variable's reading at a word is asked for once, however many templates meet it there (the
// date templates all begin with the same variable, several go on with another one).
class LangaugeParse::Matcher {
public:
    struct Outcome {
        size_t taken = 0; // words taken from the pass's start
        bool complete = false;
    };

    Matcher(const LangaugeParse& parse, std::span<const SentenceComponent> words)
        : parse(parse)
        , words(words)
        , literals(words.size(), unknown)
    {
    }

    std::span<const SentenceComponent> input() const { return words; }

    int literalAt(size_t at)
    {
        if (literals[at] == unknown)
            literals[at] = parse.literalId(words[at]);
        return literals[at];
    }

    void beginPass(size_t start)
    {
        passStart = start;
        readings.clear();
    }

    Outcome compare(size_t templateIndex)
    {
        const std::vector<Step>& steps = parse.steps_[templateIndex];
        size_t at = passStart;
        size_t step = 0;
        for (; step < steps.size() && at < words.size(); ++step) {
            if (!steps[step].isVariable) {
                if (literalAt(at) != steps[step].id)
                    break;
                ++at;
                continue;
            }
            const std::optional<VariableParserResult>& read = reading(steps[step].id, at);
            // A parser that claims more words than it was given, or fewer than none, has not
            // read the words as a variable.
            if (!read || read->numberOfConsumedWords < 0
                || size_t(read->numberOfConsumedWords) > words.size() - at)
                break;
            at += size_t(read->numberOfConsumedWords);
        }
        return { at - passStart, step == steps.size() };
    }

    // The values the variables of a complete match read, in template order.
    std::vector<std::any> arguments(size_t templateIndex)
    {
        std::vector<std::any> values;
        size_t at = passStart;
        for (const Step& step : parse.steps_[templateIndex]) {
            if (!step.isVariable) {
                ++at;
                continue;
            }
            const std::optional<VariableParserResult>& read = reading(step.id, at);
            if (read->value.has_value())
                values.push_back(read->value);
            at += size_t(read->numberOfConsumedWords);
        }
        return values;
    }

private:
    static constexpr int unknown = -2;

    const std::optional<VariableParserResult>& reading(int variable, size_t at)
    {
        for (const Reading& known : readings) {
            if (known.variable == variable && known.at == at)
                return known.result;
        }
        const VariableParserFunction& parser = parse.parsers_[size_t(variable)];
        readings.push_back({ variable, at, parser ? parser(words.subspan(at)) : std::nullopt });
        return readings.back().result;
    }

    struct Reading {
        int variable = 0;
        size_t at = 0;
        std::optional<VariableParserResult> result;
    };

    const LangaugeParse& parse;
    std::span<const SentenceComponent> words;
    std::vector<int> literals;
    size_t passStart = 0;
    // A deque: a reading handed out stays where it is while others are added.
    std::deque<Reading> readings;
};

std::shared_ptr<CommandImplementation> LangaugeParse::recogniseAt(
    Matcher& matcher, size_t start, std::vector<size_t>& takenCounts) const
{
    takenCounts.clear();
    matcher.beginPass(start);
    const std::span<const SentenceComponent> words = matcher.input();
    const std::vector<size_t>& candidates = start < words.size()
        ? templatesThatCanStartWith(matcher.literalAt(start))
        : allTemplates_;
    // The complete match with the most template words; among equals the earliest.
    std::optional<size_t> best;
    for (const size_t index : candidates) {
        const Matcher::Outcome outcome = matcher.compare(index);
        takenCounts.push_back(outcome.taken);
        if (outcome.complete && hasCreator_[index]
            && (!best
                || sentencesWeCanMatchAgainst[index].words.size()
                    > sentencesWeCanMatchAgainst[*best].words.size()))
            best = index;
    }
    if (!best)
        return nullptr;
    const QString& key = sentencesWeCanMatchAgainst[*best].command;
    const CommandCreatorFunction creator = commandMapper.value(key);
    if (!creator)
        return nullptr;
    std::shared_ptr<CommandImplementation> command = creator(key, matcher.arguments(*best));
    if (!command)
        return nullptr;
    const size_t mostTaken = *std::max_element(takenCounts.begin(), takenCounts.end());
    command->setCommandConsumedRuns(
        std::vector<SentenceComponent>(words.begin() + start, words.begin() + start + mostTaken),
        std::vector<uint32_t>(takenCounts.begin(), takenCounts.end()));
    return command;
}

CommandRecogniserResult LangaugeParse::doesMatch(
    std::span<const SentenceComponent> inputWords) const
{
    CommandRecogniserResult result;
    Matcher matcher(*this, inputWords);
    std::vector<size_t> takenCounts;
    if (std::shared_ptr<CommandImplementation> command = recogniseAt(matcher, 0, takenCounts)) {
        result.recoginsedParts = command->commandConsumedParts();
        result.commands.push_back(std::move(command));
        return result;
    }
    for (const size_t taken : takenCounts)
        result.recoginsedParts.insert(
            result.recoginsedParts.end(), inputWords.begin(), inputWords.begin() + taken);
    return result;
}

namespace {

    // For each word, the index of the first word equal to it. The words of one text stand at
    // different places, so each is its own; only a list made up by hand can repeat one.
    std::vector<size_t> firstEqualWords(std::span<const SentenceComponent> words)
    {
        std::vector<size_t> first(words.size());
        bool ordered = true;
        for (size_t index = 0; index < words.size(); ++index) {
            first[index] = index;
            if (index > 0) {
                const TextBounds& before = words[index - 1].position;
                const TextBounds& here = words[index].position;
                ordered = ordered
                    && (before.lowerBound < here.lowerBound
                        || (before.lowerBound == here.lowerBound
                            && before.upperBound < here.upperBound));
            }
        }
        if (ordered)
            return first;
        std::unordered_multimap<size_t, size_t> seen;
        const SentenceComponentHash hash;
        for (size_t index = 0; index < words.size(); ++index) {
            const size_t key = hash(words[index]);
            const auto [from, to] = seen.equal_range(key);
            const auto equal = std::find_if(
                from, to, [&](const auto& known) { return words[known.second] == words[index]; });
            if (equal != to)
                first[index] = equal->second;
            else
                seen.emplace(key, index);
        }
        return first;
    }

} // namespace

std::optional<CommandRecogniserResult> LangaugeParse::allMatches(
    std::span<const SentenceComponent> inputWords, RepeatedWords repeats) const
{
    // A pass takes words only from the front of what is left, and every template takes a run
    // of words from the front, so what is left is always a tail of the input (an index into
    // it) and the words a pass recognises are the first of that tail.
    CommandRecogniserResult all;
    Matcher matcher(*this, inputWords);
    const std::vector<size_t> firstEqual = firstEqualWords(inputWords);
    std::vector<bool> recognised(inputWords.size(), false);
    std::vector<size_t> takenCounts;
    size_t start = 0;
    while (start < inputWords.size()) {
        if (std::shared_ptr<CommandImplementation> command
            = recogniseAt(matcher, start, takenCounts))
            all.commands.push_back(std::move(command));
        const size_t mostTaken
            = takenCounts.empty() ? 0 : *std::max_element(takenCounts.begin(), takenCounts.end());
        if (repeats == RepeatedWords::Keep) {
            for (const size_t taken : takenCounts)
                all.recoginsedParts.insert(all.recoginsedParts.end(), inputWords.begin() + start,
                    inputWords.begin() + start + taken);
        }
        for (size_t at = start; at < start + mostTaken; ++at) {
            // Listed in the order first taken: the templates' runs all begin at `start`.
            if (!recognised[firstEqual[at]] && repeats == RepeatedWords::SkipRepeats)
                all.recoginsedParts.push_back(inputWords[at]);
            recognised[firstEqual[at]] = true;
        }
        // An unrecognised first word is dropped; recognised ones are gone with the others.
        ++start;
        while (start < inputWords.size() && recognised[firstEqual[start]])
            ++start;
    }
    return all;
}

} // namespace trawler
