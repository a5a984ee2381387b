#pragma once

#include "Dragnet/language/SentenceTemplate.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace trawler {

// The names that template lines may use, and the code behind them. The key lists are fixed here;
// the search commands, built above the query language, plug their parsers and creators in under
// these keys at start-up (before the first query is parsed, though a later plug-in still reaches
// every recogniser made afterwards). A key whose code has not been plugged in is still a key:
// its parser reads nothing and its creator makes no command.
struct CommandRegistry {
    CommandRegistry() = delete;

    // The variable words, in table order (14).
    static const QStringList& variableParserKeys();
    // The command keys of the non-date commands, in table order (20).
    static const QStringList& commandKeys();
    // The date command keys, in the order the date creators list them (21).
    static const QStringList& dateCommandKeys();

    // Plugs in the code for a key of the tables above. False (and nothing changes) for a key the
    // tables lack or whose code belongs to the query language itself ("~string", "~integer",
    // "showAllFiles", "caseSensitive").
    static bool provideVariableParser(const QString& key, VariableParserFunction parser);
    static bool provideCommandCreator(const QString& key, CommandCreatorFunction creator);
    // The date creators' table maker, called once by every recogniser that is made.
    static void provideDateCreators(std::function<CommandCreatorTable()> allCreators);

    // The tables as a new recogniser takes them.
    static VariableParserTable makeVariableParsers();
    static CommandCreatorTable makeCommandMapper();

    // Counts plug-ins, so a recogniser made earlier can tell that it is out of date.
    static uint64_t generation();

    // Forgets every plug-in (tests).
    static void resetForTesting();
};

// "~string": the first word itself (a `SentenceComponent` in `value`), whatever its flags.
std::optional<VariableParserResult> stringVariable(std::span<const SentenceComponent> words);

// "~integer": the first word as a decimal integer, else as a number spelled out in the user's
// language (an `int64_t` in `value`). Zero and negative numbers are left to the templates and
// creators.
std::optional<VariableParserResult> integerVariable(std::span<const SentenceComponent> words);

} // namespace trawler
