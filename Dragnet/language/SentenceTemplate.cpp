/*
 * Reads command templates and measures how far typed words follow them. `fromLine` builds a
 * template from a line, `compare` walks its words and the input side by side, and `bestTemplate`
 * picks one of several matches. A template word listed in the parser table is a variable that may
 * take several input words; any other word takes exactly one.
 */
#include "Dragnet/language/SentenceTemplate.h"

#include "Dragnet/language/LanguageText.h"

namespace trawler {

std::optional<SentenceTemplate> SentenceTemplate::fromLine(const QString& line)
{
    const std::vector<SentenceComponent> tokens = SentenceComponent::parseWords(line);
    if (tokens.empty())
        return std::nullopt;
    SentenceTemplate result;
    // The last word of the line names the command and the ones before it are the pattern. A line
    // with a single word gives a template without words, which `compare` reports as a complete
    // match for any input.
    result.command = tokens.back().textOriginalCase;
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
        result.words.append(tokens[i].textOriginalCase);
    return result;
}

SentenceTemplateCompareResult SentenceTemplate::compare(
    std::span<const SentenceComponent> toInputWords, const VariableParserTable& variableParsers,
    bool stopAtVars) const
{
    SentenceTemplateCompareResult result;
    result.sentenceTemplate = *this;
    std::span<const SentenceComponent> remaining = toInputWords;
    qsizetype templateIndex = 0;
    while (templateIndex < words.size()) {
        if (remaining.empty())
            break;
        const QString& word = words[templateIndex];
        const auto parser = variableParsers.constFind(word);
        if (parser != variableParsers.constEnd()) {
            std::optional<VariableParserResult> parsed;
            if (*parser)
                parsed = (*parser)(remaining);
            // With `stopAtVars` the match ends in front of the first variable, even if its parser
            // could read the input.
            if (!parsed || stopAtVars)
                break;
            // A parser that claims more words than it was given, or fewer than none, has not
            // read the words as a variable: the template does not match here.
            const qsizetype taken = parsed->numberOfConsumedWords;
            if (taken < 0 || size_t(taken) > remaining.size())
                break;
            // A variable without a value still matches and consumes its words, so `args` can hold
            // fewer entries than the template has variables.
            if (parsed->value.has_value())
                result.args.push_back(std::move(parsed->value));
            result.consumed.insert(
                result.consumed.end(), remaining.begin(), remaining.begin() + taken);
            remaining = remaining.subspan(size_t(taken));
        } else {
            if (!LanguageText::canonicallyEqual(word, remaining.front().textLowered))
                break;
            result.consumed.push_back(remaining.front());
            remaining = remaining.subspan(1);
        }
        // Counts template words: a variable that took three input words adds one here but three to
        // `consumed`.
        ++result.totalMatches;
        ++templateIndex;
    }
    // Input left over behind the last template word does not prevent a complete match; callers can
    // compare `consumed` with what they passed in.
    result.completeMatch = templateIndex == words.size();
    return result;
}

std::optional<MatchedSentenceTemplate> bestTemplate(
    const std::vector<MatchedSentenceTemplate>& matches)
{
    if (matches.empty())
        return std::nullopt;
    const MatchedSentenceTemplate* best = &matches.front();
    for (const MatchedSentenceTemplate& match : matches) {
        // Compares the length of the templates, not the number of words matched. Being strict, it
        // keeps the earliest of equally long ones.
        if (match.sentenceTemplate.words.size() > best->sentenceTemplate.words.size())
            best = &match;
    }
    return *best;
}

} // namespace trawler
