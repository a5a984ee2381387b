#pragma once

#include "Dragnet/language/CommandImplementation.h"
#include "Dragnet/language/SentenceComponent.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <any>
#include <optional>
#include <span>
#include <vector>

namespace trawler {

using VariableParserTable = QHash<QString, VariableParserFunction>;
using CommandCreatorTable = QHash<QString, CommandCreatorFunction>;

struct SentenceTemplateCompareResult;

// One line of the template resource: literal words and variable words (keys of the parser
// table), then the key of the command the line produces.
struct SentenceTemplate {
    // The words as written, case kept; the command key is not among them.
    QStringList words;
    QString command;

    // The template of one line: its last token is the command key, the others are its words.
    // Nothing for a line without tokens.
    static std::optional<SentenceTemplate> fromLine(const QString& line);

    // Compares the template word by word with the start of `toInputWords`. With `stopAtVars` the
    // comparison stops before the first variable. Input left over does not prevent a complete
    // match.
    SentenceTemplateCompareResult compare(std::span<const SentenceComponent> toInputWords,
        const VariableParserTable& variableParsers, bool stopAtVars) const;

    bool operator==(const SentenceTemplate&) const = default;
};

struct SentenceTemplateCompareResult {
    SentenceTemplate sentenceTemplate;
    // Every word of the template was matched.
    bool completeMatch = false;
    // Template words matched; a variable counts 1 whatever number of input words it took.
    qsizetype totalMatches = 0;
    // The values the variable parsers returned, in template order.
    std::vector<std::any> args;
    // The input words taken, in input order.
    std::vector<SentenceComponent> consumed;
};

// A complete match waiting for the choice of the best.
struct MatchedSentenceTemplate {
    SentenceTemplate sentenceTemplate;
    std::vector<std::any> args;
};

// The template with the most words; among equals the earliest. Nothing for no matches.
std::optional<MatchedSentenceTemplate> bestTemplate(
    const std::vector<MatchedSentenceTemplate>& matches);

} // namespace trawler
