/*
 * Holds the process-wide table of code plugged in for the query language's variable words and
 * commands, and builds from it the tables that a recogniser takes. The provide functions store
 * code under a fixed set of keys and raise a generation number. The make functions walk the same
 * key lists and fill each gap with a function that yields nothing, so a table has an entry for
 * every listed key. One mutex guards the stored code, while the generation can be read without it.
 * The two built-in variable parsers are defined at the end.
 */
#include "Dragnet/language/CommandRegistry.h"

#include "Dragnet/language/CaseSensitive.h"
#include "Dragnet/language/ShowAllFiles.h"
#include "Dragnet/language/SpellOutNumber.h"

#include <atomic>
#include <mutex>

namespace trawler {

namespace {

    // The shared state behind the registry's static functions. `lock` guards the two tables and
    // `dateCreators`; whoever changes one of them also raises `generation` before letting the lock
    // go.
    struct Plugins {
        std::mutex lock;
        VariableParserTable parsers;
        CommandCreatorTable creators;
        // Empty until a table maker is provided, and makeCommandMapper tests for that before
        // calling it.
        std::function<CommandCreatorTable()> dateCreators;
        // Atomic so that generation() can read it without taking the lock.
        std::atomic<uint64_t> generation { 0 };
    };

    Plugins& plugins()
    {
        // Never destroyed: threads still running while the process exits may reach it.
        static Plugins& instance = *new Plugins;
        return instance;
    }

    // These two keys are named because they are compared in two places: provideVariableParser
    // refuses them and makeVariableParsers binds them to the functions below.
    const QString StringKey = QStringLiteral("~string");
    const QString IntegerKey = QStringLiteral("~integer");

    // Stands in for code that has not been plugged in: the key exists, nothing matches it.
    std::optional<VariableParserResult> readsNothing(std::span<const SentenceComponent>)
    {
        return std::nullopt;
    }

    // The creator counterpart of readsNothing: a null pointer stands for "no command", whatever
    // the arguments.
    std::shared_ptr<CommandImplementation> makesNothing(
        const QString&, const std::vector<std::any>&)
    {
        return nullptr;
    }

} // namespace

const QStringList& CommandRegistry::variableParserKeys()
{
    static const QStringList keys {
        StringKey,
        QStringLiteral("~uti"),
        QStringLiteral("~remembered"),
        QStringLiteral("~month"),
        QStringLiteral("~year"),
        QStringLiteral("~day"),
        QStringLiteral("~timeUnit"),
        QStringLiteral("~formattedDate"),
        QStringLiteral("~fixedNamedTimeRange"),
        QStringLiteral("~file size"),
        QStringLiteral("~extension"),
        QStringLiteral("~dateType"),
        IntegerKey,
        QStringLiteral("~regexVariable"),
    };
    return keys;
}

const QStringList& CommandRegistry::commandKeys()
{
    static const QStringList keys {
        QStringLiteral("filesBiggerThan"),
        QStringLiteral("filesSmallerThan"),
        QStringLiteral("filesEqualTo"),
        QStringLiteral("filesExactlyEqualTo"),
        QStringLiteral("inside"),
        QStringLiteral("label"),
        QStringLiteral("uti"),
        QStringLiteral("remembered"),
        QStringLiteral("rememberedShallow"),
        QStringLiteral("extension"),
        QStringLiteral("listGames"),
        QStringLiteral("listApps"),
        QStringLiteral("isFile"),
        QStringLiteral("isFolder"),
        QStringLiteral("spotlightContent"),
        QStringLiteral("spotlightMetadata"),
        QStringLiteral("author"),
        QString::fromLatin1(ShowAllFilesCreator::CommandName),
        QString::fromLatin1(CaseSensitiveCreator::CommandName),
        QStringLiteral("regex"),
    };
    return keys;
}

const QStringList& CommandRegistry::dateCommandKeys()
{
    static const QStringList keys {
        QStringLiteral("specificDateRange"),
        QStringLiteral("thisTimeUnit"),
        QStringLiteral("lastTimeUnit"),
        QStringLiteral("lastNDateUnit"),
        QStringLiteral("pastTimeUnit"),
        QStringLiteral("month"),
        QStringLiteral("monthYear"),
        QStringLiteral("monthToMonth"),
        QStringLiteral("monthYearToMonth"),
        QStringLiteral("monthToMonthYear"),
        QStringLiteral("monthYearToMonthYear"),
        QStringLiteral("monthYearToYear"),
        QStringLiteral("yearMonthToMonth"),
        QStringLiteral("monthDayToMonth"),
        QStringLiteral("yearToYear"),
        QStringLiteral("year"),
        QStringLiteral("afterDate"),
        QStringLiteral("afterYear"),
        QStringLiteral("afterMonth"),
        QStringLiteral("beforeDate"),
        QStringLiteral("beforeYear"),
        QStringLiteral("beforeMonth"),
    };
    return keys;
}

bool CommandRegistry::provideVariableParser(const QString& key, VariableParserFunction parser)
{
    // The key lists never change once built, so these checks need no lock. An empty function is
    // refused too, since storing it would put an entry that cannot be called where readsNothing
    // would otherwise stand.
    if (key == StringKey || key == IntegerKey || !variableParserKeys().contains(key) || !parser)
        return false;
    Plugins& p = plugins();
    std::lock_guard guard(p.lock);
    // A second parser for the same key replaces the first, and that counts as a new generation as
    // well.
    p.parsers.insert(key, std::move(parser));
    // Raised after the insert and still under the lock, so a thread that sees the new number and
    // then builds its tables finds the new parser in them.
    ++p.generation;
    return true;
}

bool CommandRegistry::provideCommandCreator(const QString& key, CommandCreatorFunction creator)
{
    if (key == QLatin1String(ShowAllFilesCreator::CommandName)
        || key == QLatin1String(CaseSensitiveCreator::CommandName) || !creator)
        return false;
    // Date commands may be plugged in one by one here as well as through provideDateCreators;
    // where both supply a key, makeCommandMapper lets the date table maker win.
    if (!commandKeys().contains(key) && !dateCommandKeys().contains(key))
        return false;
    Plugins& p = plugins();
    std::lock_guard guard(p.lock);
    p.creators.insert(key, std::move(creator));
    ++p.generation;
    return true;
}

// Replaces the maker given before. An empty function is accepted and takes the earlier maker out
// again.
void CommandRegistry::provideDateCreators(std::function<CommandCreatorTable()> allCreators)
{
    Plugins& p = plugins();
    std::lock_guard guard(p.lock);
    p.dateCreators = std::move(allCreators);
    ++p.generation;
}

VariableParserTable CommandRegistry::makeVariableParsers()
{
    Plugins& p = plugins();
    std::lock_guard guard(p.lock);
    VariableParserTable table;
    for (const QString& key : variableParserKeys()) {
        // The built-in keys are bound directly, without a look at the plugged-in table. For the
        // others, `value` falls back to readsNothing when no parser has been stored.
        if (key == StringKey)
            table.insert(key, &stringVariable);
        else if (key == IntegerKey)
            table.insert(key, &integerVariable);
        else
            table.insert(key, p.parsers.value(key, &readsNothing));
    }
    return table;
}

CommandCreatorTable CommandRegistry::makeCommandMapper()
{
    // Declared outside the locked block so that the copy of the maker outlives the lock.
    std::function<CommandCreatorTable()> dateCreators;
    CommandCreatorTable table;
    {
        Plugins& p = plugins();
        std::lock_guard guard(p.lock);
        for (const QString& key : commandKeys()) {
            if (key == QLatin1String(ShowAllFilesCreator::CommandName))
                table.insert(key, &ShowAllFilesCreator::create);
            else if (key == QLatin1String(CaseSensitiveCreator::CommandName))
                table.insert(key, &CaseSensitiveCreator::create);
            else
                table.insert(key, p.creators.value(key, &makesNothing));
        }
        // Every date key gets an entry first, so a maker that leaves some out, or the lack of a
        // maker, still leaves a callable creator under each.
        for (const QString& key : dateCommandKeys())
            table.insert(key, p.creators.value(key, &makesNothing));
        // A copy, because another thread may replace the stored maker once the lock is released.
        // The mutex is not recursive, so a maker that called back into the registry under the lock
        // would block on itself.
        dateCreators = p.dateCreators;
    }
    // Called outside the lock: the date creators' table maker is outside code.
    if (dateCreators) {
        const CommandCreatorTable dates = dateCreators();
        for (auto it = dates.constBegin(); it != dates.constEnd(); ++it) {
            // An empty entry is passed over, which keeps the creator already in the table: the one
            // plugged in singly, or makesNothing.
            if (it.value())
                table.insert(it.key(), it.value());
        }
    }
    return table;
}

// A recogniser that reads this before taking its tables errs towards rebuilding: a plug-in
// arriving in between leaves it with the older number. Read afterwards, the number could hide that
// plug-in.
uint64_t CommandRegistry::generation() { return plugins().generation.load(); }

void CommandRegistry::resetForTesting()
{
    Plugins& p = plugins();
    std::lock_guard guard(p.lock);
    p.parsers.clear();
    p.creators.clear();
    p.dateCreators = nullptr;
    // Raised rather than set back to 0, so recognisers made before the reset also notice that
    // their tables are out of date.
    ++p.generation;
}

std::optional<VariableParserResult> stringVariable(std::span<const SentenceComponent> words)
{
    // With no words left there is nothing to read, and `front` on an empty span is undefined.
    if (words.empty())
        return std::nullopt;
    return VariableParserResult { words.front(), 1 };
}

std::optional<VariableParserResult> integerVariable(std::span<const SentenceComponent> words)
{
    if (words.empty())
        return std::nullopt;
    const QString& text = words.front().textLowered;
    // Digits are tried first, and the spelled-out reading runs only when they give nothing. Only
    // the first word is looked at, so a number spread over several words is not joined here.
    std::optional<int64_t> number = SpellOutNumber::parseDecimal(text);
    if (!number)
        number = SpellOutNumber::parse(text);
    if (!number)
        return std::nullopt;
    return VariableParserResult { *number, 1 };
}

} // namespace trawler
