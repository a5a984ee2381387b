#pragma once

#include "Dragnet/language/QuerySearchArguments.h"
#include "Dragnet/language/SentenceComponent.h"

#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trawler {

struct SearchResult;

// The interface of every query command: the test every found item must pass, the hints the
// command gives the engines, and whether word-based searching runs at all. Commands are shared by
// reference between the copies of a parsed query; once the recogniser has set
// `commandConsumedParts` they are only read, from any thread.
class CommandImplementation {
public:
    virtual ~CommandImplementation() = default;

    // Text for the log; most commands describe themselves with the empty string.
    virtual QString debugDescription() const { return {}; }

    // The query words the command was recognised from. Creators leave it empty; the recogniser
    // sets it once, right after the command is made.
    const std::vector<SentenceComponent>& commandConsumedParts() const { return consumedParts; }
    void setCommandConsumedParts(std::vector<SentenceComponent> parts)
    {
        consumedParts = std::move(parts);
    }

    // The command as a user would type it, the user's own value between "**" marks on each side
    // ("inside **folder**").
    virtual QString commandExample() const = 0;

    // The per-result test: a found item survives only when every command of the query says true.
    virtual bool commandImpApply(const SearchResult& to) const = 0;

    // Words the command adds for the engines.
    virtual QStringList commandImpExtraSearchStrings() const { return {}; }

    // Lets the command narrow the engine hints of its query.
    virtual void commandImpQuerySearchArguments(QuerySearchArguments& /*to*/) const { }

    // True for a command whose results come from a source of its own: the word-based engines
    // then do not run.
    virtual bool commandStopsWordBasedSearches() const { return false; }

    // True for a command that only removes results.
    virtual bool commandIsOnlyAFilter() const { return false; }

private:
    std::vector<SentenceComponent> consumedParts;
};

// What a variable parser read: the value (empty when the parser reads nothing worth passing on)
// and how many input words it used, counted from the first word it was given; 0 is allowed.
struct VariableParserResult {
    std::any value;
    qsizetype numberOfConsumedWords = 0;
};

// Reads the query words from a variable's place on (the first word stands at the variable);
// nothing when the words do not fit the variable.
using VariableParserFunction
    = std::function<std::optional<VariableParserResult>(std::span<const SentenceComponent> words)>;

// Makes a command from the key of the matched template and the parsed values in template order;
// null when the values do not fit.
using CommandCreatorFunction = std::function<std::shared_ptr<CommandImplementation>(
    const QString& command, const std::vector<std::any>& args)>;

} // namespace trawler
