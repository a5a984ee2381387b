#pragma once

#include "Dragnet/language/QuerySearchArguments.h"
#include "Dragnet/language/SentenceComponent.h"

#include <QString>
#include <QStringList>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

    // The query words the command was recognised from: the words each template compared there
    // took, template after template, so a word that several took is listed several times.
    // Creators leave it empty; the recogniser sets it once, right after the command is made.
    const std::vector<SentenceComponent>& commandConsumedParts() const
    {
        if (!runs)
            return consumedWords;
        std::call_once(runs->listed, [this] {
            for (const uint32_t length : runs->lengths)
                runs->all.insert(
                    runs->all.end(), consumedWords.begin(), consumedWords.begin() + length);
        });
        return runs->all;
    }
    // The same words, each place in the query once, in the order first taken.
    const std::vector<SentenceComponent>& commandConsumedWords() const
    {
        return runs ? consumedWords : distinctParts;
    }
    void setCommandConsumedParts(std::vector<SentenceComponent> parts)
    {
        runs.reset();
        distinctParts.clear();
        SentenceComponentSet seen;
        for (const SentenceComponent& word : parts) {
            if (seen.insert(word).second)
                distinctParts.push_back(word);
        }
        consumedWords = std::move(parts);
    }
    // The words as the recogniser finds them: each template took a run from the front of
    // `taken` (the longest run), `runLengths` giving each run's length in template order. The
    // full list is only made when asked for: a long paste makes thousands of commands, each
    // compared with dozens of templates.
    void setCommandConsumedRuns(
        std::vector<SentenceComponent> taken, std::vector<uint32_t> runLengths)
    {
        distinctParts.clear();
        consumedWords = std::move(taken);
        runs = std::make_shared<Runs>();
        runs->lengths = std::move(runLengths);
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

    // Whether the per-result test reads a result's size or dates. Only a command that says false
    // may be given results whose size and dates were left unread.
    virtual bool commandReadsSizesOrDates() const { return true; }

private:
    struct Runs {
        std::vector<uint32_t> lengths;
        std::once_flag listed;
        std::vector<SentenceComponent> all;
    };
    // Without runs: the full list, and in `distinctParts` each word once. With runs: the
    // longest run; the full list is made in `runs` on first use (copies of a command share it).
    std::vector<SentenceComponent> consumedWords;
    std::vector<SentenceComponent> distinctParts;
    std::shared_ptr<Runs> runs;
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
