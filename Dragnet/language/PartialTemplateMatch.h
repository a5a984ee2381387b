#pragma once

#include "Dragnet/language/SentenceComponent.h"
#include "Dragnet/language/SentenceTemplate.h"

#include <vector>

namespace trawler {

// The template that an unfinished command phrase begins, as partial matching finds it: the words
// taken by the phrases stripped from the front and by the chosen match, and the comparison of
// the chosen template (made with `stopAtVars`, so the first word it did not reach is
// `result.sentenceTemplate.words[result.totalMatches]`).
struct PartialTemplateMatch {
    std::vector<SentenceComponent> allConsumed;
    SentenceTemplateCompareResult result;
};

} // namespace trawler
