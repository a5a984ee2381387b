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
    // Calls `body` with the templates, in order, that can take anything at the start of
    // `inputWords`: those that begin with a variable and those whose first word is the first input
    // word. Any other template takes no word there and cannot match, so a long text is not compared
    // with every template at every word.
    void forEachTemplateThatCanStart(std::span<const SentenceComponent> inputWords,
        const std::function<void(size_t)>& body) const;
    void indexTemplates();

    // What the variable parsers at the start of one pass answered, each asked once.
    using LeadingReadings = std::vector<std::pair<QString, std::optional<VariableParserResult>>>;
    // For a template that begins with a variable and then a word, when the word does not
    // follow what the variable took: the number of words the comparison would take before it
    // failed. Nothing when the template must be compared in full.
    std::optional<size_t> wordsTakenBeforeMismatch(size_t templateIndex,
        std::span<const SentenceComponent> inputWords, LeadingReadings& readings) const;

    struct LeadingVariable {
        QString variable; // empty: the template does not begin with a variable and a word
        QString nextWordKey;
    };
    std::vector<size_t> startingWithVariable_;
    QHash<QString, std::vector<size_t>> startingWithWord_;
    std::vector<LeadingVariable> leadingVariables_;
};

} // namespace trawler
