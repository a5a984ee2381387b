#pragma once

#include "Dragnet/language/CommandImplementation.h"
#include "Dragnet/language/PartialTemplateMatch.h"
#include "Dragnet/language/SentenceTemplate.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trawler {

// Whether a list of recognised words names a word again each time another template takes it.
enum class RepeatedWords {
    Keep, // every time it is taken, in the order taken
    SkipRepeats, // only the first time
};

// The commands recognised in a command area, and the words counted as recognised (the same word
// may be listed more than once).
struct CommandRecogniserResult {
    std::vector<std::shared_ptr<CommandImplementation>> commands;
    std::vector<SentenceComponent> recoginsedParts;
};

// The recogniser: compares command-area words with the sentence templates and turns complete
// matches into commands through the creator table. A value; its tables never change after it is
// made (the index of first words is built from them then), and it remembers nothing between
// calls.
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
    std::optional<CommandRecogniserResult> allMatches(std::span<const SentenceComponent> inputWords,
        RepeatedWords repeats = RepeatedWords::Keep) const;

    // The template that the last unfinished phrase of `inputWords` begins, once every phrase
    // that a template matches completely has been stripped from the front; nothing when no
    // template's next word continues the first word it did not take. Used by completion.
    std::optional<PartialTemplateMatch> lastLongestMatchingPartialTemplate(
        std::span<const SentenceComponent> inputWords) const;

private:
    class Matcher;

    // One word of a template as the recogniser walks it: a literal (its number among the
    // canonical forms of all literals) or a variable (its number among `parsers_`).
    struct Step {
        bool isVariable = false;
        int id = 0;
    };

    void indexTemplates();
    // The templates, in order, that can take anything at the start of `inputWords`: those that
    // begin with a variable and those whose first word is the first input word. Any other
    // template takes no word there and cannot match, so a long text is not compared with every
    // template at every word.
    const std::vector<size_t>& templatesThatCanStart(
        std::span<const SentenceComponent> inputWords) const;
    // The same for input whose first word is the literal `firstLiteral` (-1: none of them).
    const std::vector<size_t>& templatesThatCanStartWith(int firstLiteral) const;
    // The number of the literal that `word` is canonically equal to; -1 when no template has it.
    int literalId(const SentenceComponent& word) const;
    // One pass at `start`: compares the templates that can start there, puts in `takenCounts`
    // the number of words each took, in template order, and makes the command of the best
    // complete match (null when there is none or its creator makes none).
    std::shared_ptr<CommandImplementation> recogniseAt(
        Matcher& matcher, size_t start, std::vector<size_t>& takenCounts) const;

    std::vector<std::vector<Step>> steps_;
    std::vector<VariableParserFunction> parsers_;
    QHash<QString, int> literalIds_;
    std::vector<bool> hasCreator_;
    std::vector<size_t> allTemplates_;
    std::vector<size_t> startingWithVariable_;
    // By literal number: the templates that begin with it and those that begin with a variable.
    std::vector<std::vector<size_t>> startingWithLiteral_;
};

} // namespace trawler
