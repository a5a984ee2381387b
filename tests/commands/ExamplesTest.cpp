// The shipped sentence templates read with the real parsers and creators: every template line
// reads a phrase of its own, also when another command follows it; the rotating examples of the
// query window, the example texts of the commands and further natural phrasings each become the
// expected commands with the expected values and leave no word unrecognised. Fixed clock
// (Wednesday 15 May 2019, 14:30 in Berlin), United States English and settings of the test's own,
// in which the first launch remembered the existing downloads folder.

#include "DateTestEnvironment.h"
#include "Dragnet/commands/DateCommand.h"
#include "Dragnet/commands/ExtensionCommand.h"
#include "Dragnet/commands/FileOrFolderCommand.h"
#include "Dragnet/commands/InsideCommand.h"
#include "Dragnet/commands/KnownDirectoriesCommand.h"
#include "Dragnet/commands/LabelCommand.h"
#include "Dragnet/commands/RegexCommand.h"
#include "Dragnet/commands/SearchCommands.h"
#include "Dragnet/commands/ShowAppsCommand.h"
#include "Dragnet/commands/SizeCommand.h"
#include "Dragnet/commands/SpotlightCommandSearch.h"
#include "Dragnet/commands/UTICommand.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/core/RememberedFolders.h"
#include "Dragnet/language/CaseSensitive.h"
#include "Dragnet/language/LangaugeParse.h"
#include "Dragnet/language/QueryContainer.h"
#include "Platform/foundation/Paths.h"
#include "Platform/foundation/UserDefaults.h"
#include "QtPrinters.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

using namespace trawler;

namespace {

// Reads the moment in Berlin time and drops the clock part at local midnight, so whole-day bounds
// compare as "2019-05-05" while a moment counted back from now keeps its time, as in "2019-05-12
// 14:30".
QString dateText(const QDateTime& date)
{
    const QDateTime local = date.toTimeZone(QTimeZone("Europe/Berlin"));
    return local.time() == QTime(0, 0) ? local.toString("yyyy-MM-dd")
                                       : local.toString("yyyy-MM-dd HH:mm");
}

// The marked part of an example text ("larger than **10mb**" -> "10mb").
QString markedPart(const QString& example)
{
    // In "larger than **10mb**" the first mark is at 12 and the last at 18, so mid(14, 4) gives
    // "10mb". With a single mark both searches find the same place, and with none both give -1;
    // either way the result is a null string.
    const qsizetype start = example.indexOf("**");
    const qsizetype end = example.lastIndexOf("**");
    return start >= 0 && end > start ? example.mid(start + 2, end - start - 2) : QString();
}

// Turns a command into the short text that the expected lists use, by trying one concrete type
// after another. A new kind of command needs a branch here before its phrases can be listed in
// readable form.
QString describe(const CommandImplementation& command)
{
    // The first filled field decides the text: no `when` gives "?", a range comes before a single
    // day, and a named span such as "today" is the last resort. The words in front come from the
    // command's own example, so "modified" and "created" are told apart.
    if (const auto* date = dynamic_cast<const DateCommand*>(&command)) {
        QString text = date->commandExample() + u' ';
        if (!date->when)
            return text + "?";
        // Both bounds are printed as they are stored. The upper one is the moment at which the
        // span ends, so "modified in 2016" reads 2016-01-01..2017-01-01 and not ..2016-12-31.
        if (date->when->dateRange)
            return text + dateText(date->when->dateRange->lowerBound) + ".."
                + dateText(date->when->dateRange->upperBound);
        if (date->when->specificDay)
            return text + dateText(*date->when->specificDay);
        return text + DateCommandWhen::name(date->when->when);
    }
    // Rebuilds the phrase from the example text: what stands before the first " **", a space, then
    // the marked value, so "larger than **10mb**" becomes "larger than 10mb". This checks the
    // comparison and the amount together.
    if (dynamic_cast<const SizeCommand*>(&command))
        return command.commandExample().section(" **", 0, 0) + u' '
            + markedPart(command.commandExample());
    if (const auto* kind = dynamic_cast<const UTICommand*>(&command))
        return "is " + kind->wantedUTI;
    // "(whole)" shows the completePathComponent flag, which is otherwise invisible in the text.
    // The quoted phrase below expects it and the plain "inside projects" does not.
    if (const auto* inside = dynamic_cast<const InsideCommand*>(&command))
        return "inside " + inside->insidePath + (inside->completePathComponent ? " (whole)" : "");
    if (const auto* label = dynamic_cast<const LabelCommand*>(&command))
        return "tag " + label->labelName;
    if (const auto* extension = dynamic_cast<const ExtensionCommand*>(&command))
        return "." + extension->wantedFileNameExtension;
    if (const auto* fileOrFolder = dynamic_cast<const FileOrFolderCommand*>(&command))
        return fileOrFolder->type == FileOrFolderType::file ? "files" : "folders";
    if (const auto* regex = dynamic_cast<const RegexCommand*>(&command))
        return "regex " + regex->regex;
    // The home directory is shortened to "~" so that the expected texts hold for whichever user
    // runs the tests. A command without a directory shows "?", and the shallow variant reads "only
    // in" instead of "in".
    if (const auto* remembered = dynamic_cast<const KnownDirectoriesCommand*>(&command)) {
        QString path = remembered->directory.value_or("?");
        path.replace(platform::paths::homeDirectory(), "~");
        return (remembered->shallow ? "only in " : "in ") + path;
    }
    if (dynamic_cast<const CaseSensitive*>(&command))
        return "case sensitive";
    if (dynamic_cast<const SpotlightContentSearch*>(&command))
        return command.commandExample().remove("**");
    if (const auto* apps = dynamic_cast<const ShowAppsCommand*>(&command))
        return apps->type == ShowAppsCommandType::games ? "show games" : "show apps";
    // A command that no branch knows shows its runtime type name, so it turns up as a mismatch in
    // the compared list instead of vanishing from it.
    return QString::fromLatin1(typeid(command).name());
}

// The shipped templates with the real parsers and creators; each creator is wrapped only to note
// the key of the template line that made its command, so that a phrase can be pinned to its line.
class KeyedLanguage {
public:
    // Copies the shipped creator table entry by entry, with a closure around each creator, and
    // then builds a second parser from the same templates and variable parsers. The templates stay
    // as shipped, and the wrapped creators still decide which commands are made.
    KeyedLanguage()
    {
        const LangaugeParse shipped;
        CommandCreatorTable noting;
        for (auto it = shipped.commandMapper.constBegin(); it != shipped.commandMapper.constEnd();
             ++it) {
            // Each closure owns copies of the key and the creator and a share of the map, but not
            // `this`. It therefore stays valid after `shipped` is gone and for as long as somebody
            // holds the parser, even beyond the KeyedLanguage object.
            noting.insert(it.key(),
                [keys = keys, key = it.key(), create = it.value()](
                    const QString& command, const std::vector<std::any>& args) {
                    auto made = create(command, args);
                    // A creator may refuse its arguments and return null; nothing is noted then,
                    // since a null address would stand for no command. The pointer handed back is
                    // the one that was noted, which is what makes the lookup by address in keyOf
                    // work.
                    if (made)
                        (*keys)[made.get()] = key;
                    return made;
                });
        }
        parse = std::make_shared<const LangaugeParse>(
            shipped.sentencesWeCanMatchAgainst, shipped.variableParsers, std::move(noting));
    }

    // Looks the command up by its address, so it has to be the very object that a wrapped creator
    // returned, still alive; a copy would not be found. A command from elsewhere gives "?", which
    // then fails the comparison with a real key.
    QString keyOf(const CommandImplementation& command) const
    {
        const auto found = keys->find(&command);
        return found == keys->end() ? QStringLiteral("?") : found->second;
    }

    std::shared_ptr<const LangaugeParse> parse;

private:
    // A command made later at the address of a freed one overwrites its entry.
    std::shared_ptr<std::map<const CommandImplementation*, QString>> keys
        = std::make_shared<std::map<const CommandImplementation*, QString>>();
};

// One row of the parameterised tests. In `text` the command words follow the colon, and what
// stands before it is the plain search. `commands` holds the describe() texts in the order
// expected from the query. `name` becomes part of the test's name, so it must be unique within its
// suite and made of letters, digits or underscores.
struct Example {
    const char* name;
    const char* text;
    QStringList commands;
    // The keys of the template lines that must read the phrase, where the phrase pins them.
    QStringList keys = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the short name for a parameter
// instead of the raw bytes of the struct.
void PrintTo(const Example& c, std::ostream* os) { *os << c.name; }

// A phrase that the template line reads completely, with sample words for its variables. The
// date commands refuse a span that starts after the present moment (15 May 2019) or ends before
// it starts, so the years are past ones and a second year in a line is later than the first.
QString samplePhrase(const SentenceTemplate& line)
{
    // The keys are the variable words as they stand in the template lines. A word without an entry
    // is treated as a literal, so a new variable needs a sample here, or its raw "~" name ends up
    // in the phrase.
    static const QHash<QString, QStringList> samples { { "~string", { "docs" } },
        { "~integer", { "3" } }, { "~uti", { "image" } }, { "~remembered", { "downloads" } },
        { "~month", { "march" } }, { "~year", { "2018", "2019" } }, { "~day", { "5" } },
        { "~timeUnit", { "weeks" } }, { "~formattedDate", { "2019-03-05" } },
        { "~fixedNamedTimeRange", { "today" } }, { "~file size", { "10mb" } },
        { "~extension", { ".pdf" } }, { "~dateType", { "created" } },
        { "~regexVariable", { "^rep" } } };
    // Counts how often each variable has occurred in this line, so that a repeated one can get its
    // next sample.
    QHash<QString, qsizetype> seen;
    QStringList words;
    for (const QString& word : line.words) {
        const auto found = samples.constFind(word);
        if (found == samples.constEnd()) {
            words << word;
            continue;
        }
        const qsizetype occurrence = seen[word]++;
        // Takes the sample for this occurrence and stays on the last one when the list runs out. A
        // line with two ~year words gets 2018 and then 2019, while two ~month words both get
        // "march".
        words << found->at(std::min(occurrence, found->size() - 1));
    }
    return words.join(' ');
}

// What the recogniser made of a phrase: the keys of the lines that made commands, and the words
// that no command took.
struct Reading {
    QStringList keys;
    QStringList untaken;
};

// Builds the services inside an expression, which the fixture needs because it sets up its
// `settings` member in an initialiser. Only the defaults are replaced; the other members keep
// their initial values.
platform::Services withDefaults(std::shared_ptr<platform::UserDefaults> defaults)
{
    platform::Services services;
    services.defaults = std::move(defaults);
    return services;
}

// Gives every test a fixed clock, settings in a temporary folder and the key-noting language. The
// fixture serves both TEST_P and TEST_F tests; the latter have no parameter and must not call
// GetParam.
class ShippedPhrases : public ::testing::TestWithParam<Example> {
protected:
    // The order matters. The clock is set first, and the downloads folder has to exist before
    // RememberedFolders::startup looks for folders to remember, or the "downloads" phrases would
    // have nothing to refer to. mkpath also succeeds when the folder is already there. A failed
    // ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(settingsFolder.isValid());
        env.at(2019, 5, 15, 14, 30);
        PreferencesKeys::startup();
        // The first launch remembers the user's folders that exist.
        ASSERT_TRUE(
            QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
        RememberedFolders::startup();
        registerSearchCommands();
        // The wrapper takes the creator table as it is at this moment, so a creator added later
        // would not be noted. Queries then get this same parser, which lets keysOf name the
        // template keys of the commands they made.
        language.emplace();
        QueryContainer::overrideLanguageForTesting(language->parse);
    }
    // The override is set on the class and would outlive the fixture, so it is withdrawn here
    // before later tests build queries with it.
    void TearDown() override { QueryContainer::overrideLanguageForTesting(nullptr); }

    QStringList keysOf(const std::vector<std::shared_ptr<CommandImplementation>>& commands) const
    {
        QStringList keys;
        for (const auto& command : commands)
            keys << language->keyOf(*command);
        return keys;
    }

    // The phrase read as a command area on its own.
    Reading read(const QString& phrase) const
    {
        // Goes straight to the parser without a QueryContainer, so the phrase has no colon and no
        // search part.
        const auto words = SentenceComponent::parseWords(phrase);
        const auto result = language->parse->allMatches(words);
        Reading reading;
        std::vector<SentenceComponent> taken;
        // Collects the words that the commands report as consumed into one list. Whatever is
        // missing from it is reported as untaken, in the order and spelling of the phrase.
        for (const auto& command : result->commands) {
            reading.keys << language->keyOf(*command);
            const auto& parts = command->commandConsumedParts();
            taken.insert(taken.end(), parts.begin(), parts.end());
        }
        // Words are matched with the == of SentenceComponent, so that operator decides whether a
        // repeated word, such as a second "march", counts as taken.
        for (const SentenceComponent& word : words) {
            if (std::find(taken.begin(), taken.end(), word) == taken.end())
                reading.untaken << word.textOriginalCase;
        }
        return reading;
    }

    // Members are initialised in the order of declaration: the settings are stored in the folder,
    // and the services hold the settings. Destruction runs the other way, so the services and the
    // settings go before the folder is removed. Reordering these lines would break that chain.
    QTemporaryDir settingsFolder;
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(
        QStringLiteral("com.bluepine.Trawler"), false, settingsFolder.path());
    platform::ScopedServices settings { withDefaults(defaults) };
    datetest::FixedDateEnvironment env;
    std::optional<KeyedLanguage> language;
};

TEST_P(ShippedPhrases, BecomeTheirCommandsWithNothingLeftOver)
{
    const QueryContainer query(QString::fromUtf8(GetParam().text), std::nullopt);
    QStringList made;
    for (const auto& command : query.commandsFoundInQuery)
        made << describe(*command);
    // Comparing whole lists also fixes the number and the order of the commands: ": downloads
    // today" must give the folder first and the date second.
    EXPECT_EQ(made, GetParam().commands);
    // Rows without keys leave open which template line reads them, so only their commands are
    // compared.
    if (!GetParam().keys.isEmpty()) {
        EXPECT_EQ(keysOf(query.commandsFoundInQuery), GetParam().keys);
    }
    // Both kinds of unrecognised word go into one list, and comparing it with an empty list puts
    // the offending words into the failure message, where a count would not.
    QStringList leftOver;
    for (const SentenceComponent& word : query.unusedCommandAreaWords)
        leftOver << word.textOriginalCase;
    for (const SentenceComponent& word : query.invalidCommandAreaWords)
        leftOver << word.textOriginalCase;
    EXPECT_EQ(leftOver, QStringList {});
}

// Shared by the three instantiations below; it turns the row's name into the last part of the test
// name.
const auto nameOf
    = [](const testing::TestParamInfo<Example>& info) { return std::string(info.param.name); };

// Every row pins its template keys, so a phrase that gave the right command through a different
// key would still fail. Some rows carry search text before the colon, such as "summer" or "DATA",
// which must not show up as a command or as a leftover.
INSTANTIATE_TEST_SUITE_P(RotatingExamples, ShippedPhrases,
    testing::Values(Example { "Today", ": today", { "modified today" }, { "specificDateRange" } },
        Example { "DownloadsToday", ": downloads today", { "in ~/Downloads", "modified today" },
            { "remembered", "specificDateRange" } },
        Example { "IsVideo", "summer : is video", { "is video" }, { "uti" } },
        Example { "ModifiedIn2016", "reports : modified in 2016",
            { "modified 2016-01-01..2017-01-01" }, { "year" } },
        Example {
            "InsideRecipies", "pasta : inside recipies", { "inside recipies" }, { "inside" } },
        Example { "BiggerThan10mb", ".m4v : bigger than 10mb", { "larger than 10mb" },
            { "filesBiggerThan" } },
        Example { "IsAudio", "new york : is audio", { "is audio" }, { "uti" } },
        Example { "TagRed", ".jpg : tag red", { "tag red" }, { "label" } },
        Example {
            "CaseSensitive", "DATA : case sensitive", { "case sensitive" }, { "caseSensitive" } }),
    nameOf);

// The example texts of the commands, marks removed, read back as the same commands.
INSTANTIATE_TEST_SUITE_P(CommandExamples, ShippedPhrases,
    testing::Values(Example { "Inside", ": inside folder", { "inside folder" } },
        Example { "Tag", ": tag red", { "tag red" } },
        Example { "Extension", ": .pdf", { ".pdf" } },
        Example { "Kind", ": is image", { "is image" }, { "uti" } },
        Example { "Folder", ": is folder", { "folders" }, { "isFolder" } },
        Example { "File", ": is file", { "files" } },
        Example { "Regex", ": regex ^rep", { "regex ^rep" } },
        Example { "Larger", ": larger than 10mb", { "larger than 10mb" } },
        Example { "Smaller", ": smaller than 1.5gb", { "smaller than 1.5gb" } },
        Example { "About", ": size 10mb", { "size 10mb" } },
        Example { "Exactly", ": == 10mb", { "== 10mb" } }),
    nameOf);

// Calendar and rolling spans differ. "last week" is the previous Sunday-to-Sunday week, 5 to 12
// May, but "in the last week" runs from 8 May 14:30 to now. A month without a year may fall back:
// on 15 May 2019 "in december" means December 2018. "after 2015" starts on 2016-01-01 and ends
// with today, at 2019-05-16, while "after 2018-05-01" starts on that day itself. "from 2015 to
// 2017" includes 2017, yet "from march 2015 to 2017" stops at its start. Open beginnings are
// written as 1970-01-01.
INSTANTIATE_TEST_SUITE_P(Phrasings, ShippedPhrases,
    testing::Values(
        Example { "ModifiedYesterday", ": modified yesterday", { "modified yesterday" } },
        Example { "CreatedToday", ": Created Today", { "created today" } },
        Example { "Recent", ": recent", { "modified recent" } },
        Example { "EditedLastWeek", ": edited last week", { "modified 2019-05-05..2019-05-12" } },
        Example { "ThisMonth", ": this month", { "modified 2019-05-01..2019-06-01" } },
        Example { "CreatedThisYear", ": created this year", { "created 2019-01-01..2020-01-01" } },
        Example { "LastMonth", ": modified last month", { "modified 2019-04-01..2019-05-01" } },
        Example { "ModifiedLastWeek", ": modified last week", { "modified 2019-05-05..2019-05-12" },
            { "lastTimeUnit" } },
        Example { "LastThreeDays", ": in the last 3 days",
            { "modified 2019-05-12 14:30..2019-05-15 14:30" }, { "lastNDateUnit" } },
        Example {
            "PastTwoWeeks", ": past two weeks", { "modified 2019-05-01 14:30..2019-05-15 14:30" } },
        Example { "LastTwoMonths", ": within the last 2 months",
            { "modified 2019-03-15 14:30..2019-05-15 14:30" } },
        Example { "InMarch", ": in march", { "modified 2019-03-01..2019-04-01" } },
        Example {
            "CreatedInDecember", ": created in december", { "created 2018-12-01..2019-01-01" } },
        Example { "ShortMonthYear", ": sep 2018", { "modified 2018-09-01..2018-10-01" } },
        Example { "CreatedInMonthYear", ": created in march 2019",
            { "created 2019-03-01..2019-04-01" }, { "monthYear" } },
        Example { "FromMonthYearToMonthYear", ": from march 2018 to may 2019",
            { "modified 2018-03-01..2019-06-01" }, { "monthYearToMonthYear" } },
        Example { "BetweenMonthsOverNewYear", ": between november and february",
            { "modified 2018-11-01..2019-03-01" } },
        Example { "FromMonthsToYear", ": from november to february 2019",
            { "modified 2018-11-01..2019-03-01" } },
        Example { "FromMonthYearToMonth", ": from november 2018 to february",
            { "modified 2018-11-01..2019-03-01" } },
        Example { "InYearFromMonthToMonth", ": in 2018 from march to may",
            { "modified 2018-03-01..2018-06-01" } },
        Example {
            "FromMonthDay", ": from march 10 to april", { "modified 2019-03-10..2019-05-01" } },
        Example { "FromMonthYearToYear", ": from march 2015 to 2017",
            { "modified 2015-03-01..2017-01-01" } },
        Example { "BeforeMonth", ": before june", { "modified 1970-01-01..2019-06-01" } },
        Example { "FromYearToYear", ": from 2015 to 2017", { "modified 2015-01-01..2018-01-01" } },
        Example { "AfterYear", ": created after 2015", { "created 2016-01-01..2019-05-16" } },
        Example { "SinceYear", ": created since 2015", { "created 2016-01-01..2019-05-16" },
            { "afterYear" } },
        Example { "AfterMonth", ": after march", { "modified 2019-04-01..2019-05-16" } },
        Example { "BeforeYear", ": before 2000", { "modified 1970-01-01..2000-01-01" } },
        Example { "OnDate", ": on 2018-05-01", { "modified 2018-05-01" } },
        Example { "AfterDate", ": after 2018-05-01", { "modified 2018-05-01..2019-05-16" } },
        Example { "BeforeDate", ": before 2018-05-01", { "modified 1970-01-01..2018-05-01" } },
        Example { "OverSpelledOut", ": over ten megabytes", { "larger than 10mb" } },
        Example { "UnderTwoWords", ": under 500 kb", { "smaller than 500kb" } },
        Example { "BiggerTwoWords", ": bigger than 10 mb", { "larger than 10mb" },
            { "filesBiggerThan" } },
        Example { "LessThanDecimal", ": less than 1.5 gb", { "smaller than 1.5gb" } },
        Example { "AboutOneWord", ": about 2mb", { "size 2mb" } },
        Example { "ExactlyBytes", ": exactly 1024 bytes", { "== 1024b" } },
        Example { "ExtensionAndSize", ": .pdf smaller than 2 mb", { ".pdf", "smaller than 2mb" },
            { "extension", "filesSmallerThan" } },
        Example { "IsAMovie", ": is a movie", { "is movie" } },
        Example { "KindIs", ": kind is image", { "is image" } },
        Example { "IsAFolder", ": is a folder", { "folders" } },
        Example { "IsAFile", ": is a file", { "files" }, { "isFile" } },
        Example { "FilesOnly", ": files only", { "files" } },
        Example { "Tagged", ": tagged Work", { "tag work" } },
        Example { "InsideQuoted", ": inside \"My Projects\"", { "inside my projects (whole)" } },
        Example { "InFolder", ": in folder docs", { "inside docs" } },
        Example { "InsideProjects", ": inside projects", { "inside projects" }, { "inside" } },
        Example { "RegexCaseKept", ": regexp ^IMG_\\d+$", { "regex ^IMG_\\d+$" } },
        Example { "RegexPattern", ": regex ^rep.*\\d", { "regex ^rep.*\\d" }, { "regex" } },
        Example { "Content", ": content \"hello world\"", { "content \"hello world\"" },
            { "spotlightContent" } },
        Example { "Games", ": show games", { "show games" }, { "listGames" } },
        Example { "DownloadsShallow", ": downloads shallow", { "only in ~/Downloads" },
            { "rememberedShallow" } },
        Example { "Several", "report : created last year bigger than 1mb is pdf",
            { "created 2018-01-01..2019-01-01", "larger than 1mb", "is pdf" } },
        Example { "DateAndFolder", ": modified in 2016 inside work",
            { "modified 2016-01-01..2017-01-01", "inside work" } },
        // One unit up to now, however it is said; "in" here starts a date, not a folder.
        Example { "InTheLastWeek", ": in the last week",
            { "modified 2019-05-08 14:30..2019-05-15 14:30" } },
        Example { "WithinTheLastMonth", ": within the last month",
            { "modified 2019-04-15 14:30..2019-05-15 14:30" } },
        Example { "DuringTheLastYear", ": during the last year",
            { "modified 2018-05-15 14:30..2019-05-15 14:30" } },
        Example { "CreatedInThePastDay", ": created in the past day",
            { "created 2019-05-14 14:30..2019-05-15 14:30" } },
        Example { "ModifiedInTheLastThreeDays", ": modified in the last 3 days",
            { "modified 2019-05-12 14:30..2019-05-15 14:30" } },
        Example { "InTheLastWeekThenFolder", ": in the last week in docs",
            { "modified 2019-05-08 14:30..2019-05-15 14:30", "inside docs" } },
        Example { "SinceMarch", ": since march", { "modified 2019-04-01..2019-05-16" } },
        Example { "LastCreatedYear", ": last created year", { "created 2018-01-01..2019-01-01" } },
        Example { "ExtensionWithoutDot", ": extension jpg", { ".jpg" } },
        Example { "ExtWithoutDot", ": ext PDF", { ".pdf" } },
        Example { "ExtWithDot", ": ext .pdf", { ".pdf" } },
        Example { "SpelledOutTwoWords", ": bigger than twenty one mb", { "larger than 21mb" } },
        Example { "AHundred", ": under a hundred kb", { "smaller than 100kb" } }),
    nameOf);

TEST_F(ShippedPhrases, EachTemplateLineReadsItsOwnPhrase)
{
    const auto& lines = language->parse->sentencesWeCanMatchAgainst;
    // Without this guard an empty or badly shortened template list would let the loop pass while
    // checking little or nothing.
    ASSERT_GT(lines.size(), 100u);
    for (const SentenceTemplate& line : lines) {
        const QString phrase = samplePhrase(line);
        // Adds the generated phrase to each failure message, since the line that failed cannot be
        // seen from the loop.
        SCOPED_TRACE(phrase.toStdString());
        const Reading reading = read(phrase);
        // Exactly one command with this line's key must come out. Keys are compared, not lines, so
        // lines that share a key are not told apart here. Two commands built from parts of the
        // phrase would fail as well.
        EXPECT_EQ(reading.keys, QStringList { line.command });
        EXPECT_EQ(reading.untaken, QStringList {});
    }
}

// A line that is a prefix of a longer one must not take the words of the command that follows
// it, nor leave them unrecognised.
TEST_F(ShippedPhrases, NoLineSwallowsTheNextCommand)
{
    // Each pair is a short phrase and the key of the line that must read it. They are appended to
    // every template line in turn, so a date line is also followed by another date, such as
    // "today" or "last week", and still has to give two commands.
    const std::pair<const char*, const char*> followers[] = { { "today", "specificDateRange" },
        { "is image", "uti" }, { "bigger than 10 mb", "filesBiggerThan" },
        { "inside docs", "inside" }, { "tag red", "label" }, { ".pdf", "extension" },
        { "case sensitive", "caseSensitive" }, { "show apps", "listApps" },
        { "last week", "lastTimeUnit" } };
    for (const SentenceTemplate& line : language->parse->sentencesWeCanMatchAgainst) {
        for (const auto& [follower, key] : followers) {
            const QString phrase = samplePhrase(line) + u' ' + QLatin1String(follower);
            SCOPED_TRACE(phrase.toStdString());
            const Reading reading = read(phrase);
            // The key of the line comes first and that of the follower second, with nothing in
            // between. The extra parentheses keep the comma inside the braces from splitting the
            // macro's arguments.
            EXPECT_EQ(reading.keys, (QStringList { line.command, QLatin1String(key) }));
            EXPECT_EQ(reading.untaken, QStringList {});
        }
    }
}

// Asked in December, November to February is this November to next February; asked in May
// (above) it is the last one.
TEST_F(ShippedPhrases, ARangeOverTheYearTurnAskedBeforeItEnds)
{
    // Tries both ends of the stretch. Integer division makes the month: day 1 gives 11 + 0, so 1
    // November 2019, and day 31 gives 11 + 1, so 31 December 2019. The clock set in SetUp is
    // replaced before the queries are built.
    for (const int day : { 1, 31 }) {
        env.at(2019, 11 + day / 31, day, 9, 0);
        for (const char* text : { ": from november to february", ": between november and feb" }) {
            SCOPED_TRACE(text);
            const QueryContainer query(QString::fromUtf8(text), std::nullopt);
            // A fatal check, because front() on an empty list would be undefined behaviour.
            ASSERT_EQ(query.commandsFoundInQuery.size(), 1u);
            // The range has already begun on both dates, even on the morning of 1 November, so it
            // starts in 2019. It ends when February is over, at 2020-03-01.
            EXPECT_EQ(
                describe(*query.commandsFoundInQuery.front()), "modified 2019-11-01..2020-03-01");
            EXPECT_TRUE(query.unusedCommandAreaWords.empty());
        }
        const QueryContainer fromDay(QStringLiteral(": from november 20 to january"), std::nullopt);
        ASSERT_EQ(fromDay.commandsFoundInQuery.size(), 1u);
        // Here the start day decides. On 1 November 2019 the 20th is still to come, so the range
        // goes back a year to 2018-11-20..2019-02-01; on 31 December it has passed, and the range
        // is 2019-11-20..2020-02-01.
        EXPECT_EQ(describe(*fromDay.commandsFoundInQuery.front()),
            day == 1 ? "modified 2018-11-20..2019-02-01" : "modified 2019-11-20..2020-02-01");
    }
}

// Words that make no command leave the query unsearched, whether no template took them or a
// template took them and made nothing: searching without them would look like the answer.
TEST_F(ShippedPhrases, WordsThatMakeNoCommandAreUnused)
{
    // `unused` lists the words expected to be left over, in the order in which they were typed.
    struct Case {
        const char* text;
        QStringList unused;
    };
    // A range that is refused gives back all of its words, including "from" and "to", whereas "is
    // image qqq" keeps its command and leaves only "qqq". The last row is the counter-check: a
    // phrase that is fully read leaves nothing.
    const Case cases[] = {
        { "x : bigger than", { "bigger", "than" } }, // a phrase begun
        { "x : from june 2019 to march 2019", { "from", "june", "2019", "to", "march", "2019" } },
        { "x : after 2030", { "after", "2030" } }, // a span that would start after it ends
        { "x : in the last fortnight", { "fortnight" } },
        { "x : is image qqq", { "qqq" } },
        { "x : is image", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QueryContainer query(QString::fromUtf8(c.text), std::nullopt);
        QStringList unused;
        // Only the unused list is read, so words that landed among the invalid ones instead would
        // fail the comparison.
        for (const SentenceComponent& word : query.unusedCommandAreaWords)
            unused << word.textOriginalCase;
        EXPECT_EQ(unused, c.unused);
    }
}

} // namespace
