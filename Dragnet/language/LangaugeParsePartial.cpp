#include "Dragnet/language/LangaugeParse.h"
#include "Dragnet/language/LanguageText.h"

#include <algorithm>

namespace trawler {

namespace {

    // The candidate's next template word must continue the first remaining word it did not take.
    bool continuesTypedWord(const SentenceTemplateCompareResult& candidate,
        std::span<const SentenceComponent> remaining)
    {
        const qsizetype next = qsizetype(candidate.consumed.size());
        if (next >= candidate.sentenceTemplate.words.size())
            return false;
        const QString& templateWord = candidate.sentenceTemplate.words[next];
        const SentenceComponentSet taken(candidate.consumed.begin(), candidate.consumed.end());
        const auto typed = std::find_if(remaining.begin(), remaining.end(),
            [&](const SentenceComponent& word) { return !taken.contains(word); });
        if (typed == remaining.end())
            return false;
        return LanguageText::hasPrefix(templateWord, typed->textLowered)
            && !LanguageText::canonicallyEqual(templateWord, typed->textLowered);
    }

} // namespace

std::optional<PartialTemplateMatch> LangaugeParse::lastLongestMatchingPartialTemplate(
    std::span<const SentenceComponent> inputWords) const
{
    // What is left is always a tail of the input (a complete match takes words from the front):
    // kept as an index so that a long text is not copied at every phrase.
    size_t start = 0;
    std::vector<SentenceComponent> allConsumed;
    std::vector<SentenceTemplateCompareResult> candidates;
    while (start < inputWords.size()) {
        const std::span<const SentenceComponent> remaining = inputWords.subspan(start);
        std::optional<SentenceTemplateCompareResult> kept;
        for (const size_t index : templatesThatCanStart(remaining)) {
            SentenceTemplateCompareResult compared
                = sentencesWeCanMatchAgainst[index].compare(remaining, variableParsers, false);
            if (compared.completeMatch
                && (!kept || compared.consumed.size() > kept->consumed.size()))
                kept = std::move(compared);
        }
        // A complete match that took no word strips nothing; treating it as a phrase to strip
        // would repeat the same turn forever, so the words are compared as an unfinished phrase.
        if (kept && !kept->consumed.empty()) {
            const SentenceComponentSet taken(kept->consumed.begin(), kept->consumed.end());
            while (start < inputWords.size() && taken.contains(inputWords[start]))
                ++start;
            allConsumed.insert(allConsumed.end(), kept->consumed.begin(), kept->consumed.end());
            continue;
        }
        qsizetype mostMatches = 0;
        for (const SentenceTemplate& sentence : sentencesWeCanMatchAgainst) {
            SentenceTemplateCompareResult compared
                = sentence.compare(remaining, variableParsers, true);
            if (compared.completeMatch)
                continue;
            if (compared.totalMatches > mostMatches) {
                candidates.clear();
                mostMatches = compared.totalMatches;
            }
            if (compared.totalMatches == mostMatches)
                candidates.push_back(std::move(compared));
        }
        if (!candidates.empty())
            break;
        ++start;
    }
    const std::span<const SentenceComponent> remaining = inputWords.subspan(start);
    for (SentenceTemplateCompareResult& candidate : candidates) {
        if (!continuesTypedWord(candidate, remaining))
            continue;
        allConsumed.insert(allConsumed.end(), candidate.consumed.begin(), candidate.consumed.end());
        return PartialTemplateMatch { std::move(allConsumed), std::move(candidate) };
    }
    return std::nullopt;
}

} // namespace trawler
