#include "Dragnet/language/LangaugeParse.h"
#include "Dragnet/language/LanguageText.h"

#include <algorithm>

namespace trawler {

namespace {

    bool contains(const std::vector<SentenceComponent>& words, const SentenceComponent& word)
    {
        return std::find(words.begin(), words.end(), word) != words.end();
    }

    // The candidate's next template word must continue the first remaining word it did not take.
    bool continuesTypedWord(const SentenceTemplateCompareResult& candidate,
        const std::vector<SentenceComponent>& remaining)
    {
        const qsizetype next = qsizetype(candidate.consumed.size());
        if (next >= candidate.sentenceTemplate.words.size())
            return false;
        const QString& templateWord = candidate.sentenceTemplate.words[next];
        const auto typed = std::find_if(remaining.begin(), remaining.end(),
            [&](const SentenceComponent& word) { return !contains(candidate.consumed, word); });
        if (typed == remaining.end())
            return false;
        return LanguageText::hasPrefix(templateWord, typed->textLowered)
            && !LanguageText::canonicallyEqual(templateWord, typed->textLowered);
    }

} // namespace

std::optional<PartialTemplateMatch> LangaugeParse::lastLongestMatchingPartialTemplate(
    std::span<const SentenceComponent> inputWords) const
{
    std::vector<SentenceComponent> remaining(inputWords.begin(), inputWords.end());
    std::vector<SentenceComponent> allConsumed;
    std::vector<SentenceTemplateCompareResult> candidates;
    while (!remaining.empty()) {
        std::optional<SentenceTemplateCompareResult> kept;
        for (const SentenceTemplate& sentence : sentencesWeCanMatchAgainst) {
            SentenceTemplateCompareResult compared
                = sentence.compare(remaining, variableParsers, false);
            if (compared.completeMatch
                && (!kept || compared.consumed.size() > kept->consumed.size()))
                kept = std::move(compared);
        }
        // A complete match that took no word strips nothing; treating it as a phrase to strip
        // would repeat the same turn forever, so the words are compared as an unfinished phrase.
        if (kept && !kept->consumed.empty()) {
            std::erase_if(remaining,
                [&](const SentenceComponent& word) { return contains(kept->consumed, word); });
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
        remaining.erase(remaining.begin());
    }
    for (SentenceTemplateCompareResult& candidate : candidates) {
        if (!continuesTypedWord(candidate, remaining))
            continue;
        allConsumed.insert(allConsumed.end(), candidate.consumed.begin(), candidate.consumed.end());
        return PartialTemplateMatch { std::move(allConsumed), std::move(candidate) };
    }
    return std::nullopt;
}

} // namespace trawler
