#pragma once

#include "Dragnet/language/CommandImplementation.h"
#include "Dragnet/language/PartialTemplateMatch.h"
#include "Dragnet/language/SentenceTemplate.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trawler {

// The commands recognised in a command area, and the words counted as recognised (the same word
// may be listed more than once).
struct CommandRecogniserResult {
    std::vector<std::shared_ptr<CommandImplementation>> commands;
    std::vector<SentenceComponent> recoginsedParts;
};

// The recogniser: compares command-area words with the sentence templates and turns complete
// matches into commands through the creator table. A value; its tables never change after it is
// made, and it remembers nothing between calls.
struct LangaugeParse {
    std::vector<SentenceTemplate> sentencesWeCanMatchAgainst;
    VariableParserTable variableParsers;
    CommandCreatorTable commandMapper;

    // The shipped templates (read once per process) with the full parser and creator tables.
    LangaugeParse();
    LangaugeParse(std::vector<SentenceTemplate> templates, VariableParserTable parsers,
        CommandCreatorTable creators);

    // Recognises at most one command at the start of `inputWords`. The recognised words are
    // every word any template took while being compared, complete or not.
    CommandRecogniserResult doesMatch(std::span<const SentenceComponent> inputWords) const;

    // Recognises commands until no word is left; an unrecognised first word is dropped and
    // matching starts again at the next word. Always gives a result.
    std::optional<CommandRecogniserResult> allMatches(
        std::span<const SentenceComponent> inputWords) const;

    // The template that the last unfinished phrase of `inputWords` begins, once every phrase
    // that a template matches completely has been stripped from the front; nothing when no
    // template's next word continues the first word it did not take. Used by completion.
    std::optional<PartialTemplateMatch> lastLongestMatchingPartialTemplate(
        std::span<const SentenceComponent> inputWords) const;
};

} // namespace trawler
