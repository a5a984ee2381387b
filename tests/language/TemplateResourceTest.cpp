#include "Dragnet/language/TemplateResource.h"
#include "Dragnet/language/AppleCompression.h"
#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/LangaugeParse.h"
#include "Dragnet/language/QueryContainer.h"
#include "FakeCommand.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>

using namespace trawler;

namespace {

// --- Scrambling -------------------------------------------------------------------------------

TEST(Munge, IsItsOwnInverseAndKeepsTheLength)
{
    EXPECT_TRUE(AppleCompression::munge({}).isEmpty());
    QByteArray data;
    for (int i = 0; i < 300; ++i)
        data.append(char(i * 7));
    const QByteArray scrambled = AppleCompression::munge(data);
    EXPECT_EQ(scrambled.size(), data.size());
    EXPECT_NE(scrambled, data);
    EXPECT_EQ(AppleCompression::munge(scrambled), data);
}

TEST(Munge, RepeatsTheTableEverySixteenBytes)
{
    const QByteArray zeros(48, '\0');
    const QByteArray table = AppleCompression::munge(zeros);
    EXPECT_EQ(table[0], table[16]);
    EXPECT_EQ(table[0], table[32]);
    EXPECT_EQ(table.mid(0, 16), table.mid(16, 16));
}

// --- Loading ---------------------------------------------------------------------------------

QStringList commandsOf(const std::vector<SentenceTemplate>& templates)
{
    QStringList out;
    for (const auto& t : templates)
        out << t.command;
    return out;
}

TEST(TemplateLoading, AppliesTheLineRules)
{
    const QString pencil = QString::fromUtf8("\u270F\uFE0F");
    const QString text = "// a comment\n"
                         "\n"
                         "a b K1\n"
                         "a "
        + pencil
        + " K2\n"
          "c d K3 "
        + pencil
        + "\n"
          "\"x"
        + pencil
        + "\" K4\n"
          "   \n"
          "  // slashes K5\n"
          "lonely\n"
          "\"\"\n"
          "e \"~file size\" K6";
    const auto templates = TemplateResource::templatesFromText(text);
    EXPECT_EQ(commandsOf(templates), (QStringList { "K1", "K5", "K6" }));
    EXPECT_EQ(templates[1].words, (QStringList { "//", "slashes" }));
    EXPECT_EQ(templates[2].words, (QStringList { "e", "~file size" }));
}

TEST(TemplateLoading, EmptyOrCommentsOnlyGiveNothing)
{
    EXPECT_TRUE(TemplateResource::templatesFromText("").empty());
    EXPECT_TRUE(TemplateResource::templatesFromText("// one\n//two\n").empty());
}

TEST(TemplateLoading, ReadsScrambledFilesAndRefusesBadOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("good.data");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AppleCompression::munge("a b K1\nc K2 x\n"));
    file.close();
    EXPECT_EQ(commandsOf(TemplateResource::templatesFromFile(good)), (QStringList { "K1", "x" }));

    EXPECT_TRUE(TemplateResource::templatesFromFile(dir.filePath("missing.data")).empty());
    // Bytes that do not descramble to UTF-8.
    EXPECT_TRUE(
        TemplateResource::templatesFromScrambledData(AppleCompression::munge("a b \xff\xfe K1"))
            .empty());
}

// --- The shipped resource --------------------------------------------------------------------

const std::vector<SentenceTemplate>& shipped()
{
    static const auto templates
        = TemplateResource::templatesFromFile(TemplateResource::resourcePath());
    return templates;
}

TEST(ShippedTemplates, UseOnlyKnownKeysAndLowerCaseLiterals)
{
    ASSERT_GT(shipped().size(), 100u);
    const QStringList& variables = CommandRegistry::variableParserKeys();
    QStringList keys = CommandRegistry::commandKeys() + CommandRegistry::dateCommandKeys();
    std::set<QString> usedKeys;
    std::set<QString> usedVariables;
    for (const SentenceTemplate& t : shipped()) {
        SCOPED_TRACE(t.words.join(' ').toStdString() + " " + t.command.toStdString());
        EXPECT_TRUE(keys.contains(t.command));
        EXPECT_FALSE(t.words.isEmpty());
        usedKeys.insert(t.command);
        for (const QString& word : t.words) {
            if (variables.contains(word)) {
                usedVariables.insert(word);
                continue;
            }
            EXPECT_FALSE(word.startsWith('~')) << "unknown variable " << word.toStdString();
            EXPECT_EQ(word, word.toLower()) << "literal not lower case";
        }
    }
    EXPECT_EQ(usedKeys.size(), size_t(keys.size()));
    EXPECT_EQ(usedVariables.size(), size_t(variables.size()));
}

// Stand-ins for the parsers of the search commands, reading what those read closely enough to
// check how the templates fit together.
std::optional<VariableParserResult> one(std::any value)
{
    return VariableParserResult { std::move(value), 1 };
}

VariableParserTable standInParsers()
{
    const QStringList months { "january", "february", "march", "april", "may", "june", "july",
        "august", "september", "october", "november", "december" };
    auto firstIs = [](std::span<const SentenceComponent> w) {
        return w.empty() ? QString() : w[0].textLowered;
    };
    VariableParserTable p;
    p.insert("~string", &stringVariable);
    p.insert("~integer", &integerVariable);
    p.insert("~uti", [=](auto w) -> std::optional<VariableParserResult> {
        const QString t = firstIs(w);
        if (t.isEmpty() || t == "folder" || t == "content")
            return std::nullopt;
        return one(t);
    });
    p.insert("~remembered", [=](auto w) -> std::optional<VariableParserResult> {
        return firstIs(w) == "downloads" ? one(QString("/home/u/Downloads")) : std::nullopt;
    });
    p.insert("~month", [=](auto w) -> std::optional<VariableParserResult> {
        const auto i = months.indexOf(firstIs(w));
        return i < 0 ? std::nullopt : one(int(i + 1));
    });
    auto numberIn = [=](int low, int high) {
        return [=](std::span<const SentenceComponent> w) -> std::optional<VariableParserResult> {
            bool ok = false;
            const int n = firstIs(w).toInt(&ok);
            return ok && n >= low && n <= high ? one(n) : std::nullopt;
        };
    };
    p.insert("~year", numberIn(1970, 2999));
    p.insert("~day", numberIn(1, 31));
    p.insert("~timeUnit", [=](auto w) -> std::optional<VariableParserResult> {
        static const QStringList units { "day", "days", "week", "weeks", "month", "months", "year",
            "years" };
        return units.contains(firstIs(w)) ? one(firstIs(w)) : std::nullopt;
    });
    p.insert("~formattedDate", [=](auto w) -> std::optional<VariableParserResult> {
        static const QRegularExpression date("^\\d{4}-\\d{2}-\\d{2}$");
        return date.match(firstIs(w)).hasMatch() ? one(firstIs(w)) : std::nullopt;
    });
    p.insert("~fixedNamedTimeRange", [=](auto w) -> std::optional<VariableParserResult> {
        static const QStringList names { "recent", "today", "yesterday", "tomorrow" };
        return names.contains(firstIs(w)) ? one(firstIs(w)) : std::nullopt;
    });
    p.insert("~file size", [=](auto w) -> std::optional<VariableParserResult> {
        static const QRegularExpression joined("^\\d+(b|kb|mb|gb)$");
        static const QRegularExpression unit("^(b|kb|mb|gb)$");
        if (joined.match(firstIs(w)).hasMatch())
            return one(firstIs(w));
        bool ok = false;
        firstIs(w).toInt(&ok);
        if (ok && w.size() > 1 && unit.match(w[1].textLowered).hasMatch())
            return VariableParserResult { firstIs(w), 2 };
        return std::nullopt;
    });
    p.insert("~extension", [=](auto w) -> std::optional<VariableParserResult> {
        return firstIs(w).startsWith('.') ? one(firstIs(w).mid(1)) : std::nullopt;
    });
    p.insert("~dateType", [=](auto w) -> std::optional<VariableParserResult> {
        if (w.empty())
            return std::nullopt;
        static const QStringList kinds { "modified", "changed", "edited", "created", "made" };
        if (kinds.contains(firstIs(w)))
            return one(firstIs(w));
        return VariableParserResult { QString("modified"), 0 };
    });
    p.insert("~regexVariable", [=](auto w) -> std::optional<VariableParserResult> {
        return w.empty() ? std::nullopt : one(w[0]);
    });
    return p;
}

CommandCreatorTable standInCreators()
{
    CommandCreatorTable c;
    for (const QString& key : CommandRegistry::commandKeys() + CommandRegistry::dateCommandKeys())
        c.insert(key, testsupport::fakeCreator());
    return c;
}

// A phrase that the template reads completely, one sample word per variable.
QString samplePhrase(const SentenceTemplate& t)
{
    static const QHash<QString, QString> samples { { "~string", "docs" }, { "~integer", "3" },
        { "~uti", "image" }, { "~remembered", "downloads" }, { "~month", "march" },
        { "~year", "2019" }, { "~day", "5" }, { "~timeUnit", "weeks" },
        { "~formattedDate", "2019-03-05" }, { "~fixedNamedTimeRange", "today" },
        { "~file size", "10mb" }, { "~extension", ".pdf" }, { "~dateType", "created" },
        { "~regexVariable", "^rep" } };
    QStringList words;
    for (const QString& word : t.words)
        words << samples.value(word, word);
    return words.join(' ');
}

struct Recognised {
    QStringList keys;
    qsizetype unconsumedWords = 0;
};

Recognised recognise(const LangaugeParse& parse, const QString& phrase)
{
    const auto words = SentenceComponent::parseWords(phrase);
    const auto result = parse.allMatches(words);
    Recognised r;
    std::vector<SentenceComponent> consumed;
    for (const auto& command : result->commands) {
        r.keys << static_cast<testsupport::FakeCommand&>(*command).key;
        const auto& parts = command->commandConsumedParts();
        consumed.insert(consumed.end(), parts.begin(), parts.end());
    }
    for (const auto& word : words) {
        if (std::find(consumed.begin(), consumed.end(), word) == consumed.end())
            ++r.unconsumedWords;
    }
    return r;
}

TEST(ShippedTemplates, EachLineReadsItsOwnPhrase)
{
    const LangaugeParse parse(shipped(), standInParsers(), standInCreators());
    for (const SentenceTemplate& t : shipped()) {
        const QString phrase = samplePhrase(t);
        const Recognised r = recognise(parse, phrase);
        EXPECT_EQ(r.keys, QStringList { t.command }) << phrase.toStdString();
        EXPECT_EQ(r.unconsumedWords, 0) << phrase.toStdString();
    }
}

// A line that is a prefix of a longer one must not take the words of the command that follows
// it, nor leave them unrecognised.
TEST(ShippedTemplates, NoLineSwallowsTheNextCommand)
{
    const LangaugeParse parse(shipped(), standInParsers(), standInCreators());
    const std::vector<std::pair<QString, QString>> followers { { "today", "specificDateRange" },
        { "is image", "uti" }, { "bigger than 10 mb", "filesBiggerThan" },
        { "inside docs", "inside" }, { "tag red", "label" }, { ".pdf", "extension" },
        { "case sensitive", "caseSensitive" }, { "show apps", "listApps" },
        { "last week", "lastTimeUnit" } };
    for (const SentenceTemplate& t : shipped()) {
        for (const auto& [follower, key] : followers) {
            const QString phrase = samplePhrase(t) + " " + follower;
            const Recognised r = recognise(parse, phrase);
            EXPECT_EQ(r.keys, (QStringList { t.command, key })) << phrase.toStdString();
            EXPECT_EQ(r.unconsumedWords, 0) << phrase.toStdString();
        }
    }
}

struct ExampleCase {
    const char* name;
    const char* text;
    QStringList keys;
};

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

class ShippedExamples : public testing::TestWithParam<ExampleCase> { };

TEST_P(ShippedExamples, LeaveNoWordUnrecognised)
{
    QueryContainer::overrideLanguageForTesting(
        std::make_shared<const LangaugeParse>(shipped(), standInParsers(), standInCreators()));
    const QueryContainer q(GetParam().text, std::nullopt);
    QueryContainer::overrideLanguageForTesting(nullptr);
    QStringList keys;
    for (const auto& c : q.commandsFoundInQuery)
        keys << static_cast<testsupport::FakeCommand&>(*c).key;
    EXPECT_EQ(keys, GetParam().keys);
    EXPECT_TRUE(q.unusedCommandAreaWords.empty());
    EXPECT_TRUE(q.invalidCommandAreaWords.empty());
}

INSTANTIATE_TEST_SUITE_P(Phrases, ShippedExamples,
    testing::Values(ExampleCase { "Today", ": today", { "specificDateRange" } },
        ExampleCase {
            "RememberedToday", ": downloads today", { "remembered", "specificDateRange" } },
        ExampleCase { "IsVideo", "summer : is video", { "uti" } },
        ExampleCase { "ModifiedInYear", "reports : modified in 2016", { "year" } },
        ExampleCase { "Inside", "pasta : inside recipies", { "inside" } },
        ExampleCase { "Bigger", ".m4v : bigger than 10mb", { "filesBiggerThan" } },
        ExampleCase { "IsAudio", "new york : is audio", { "uti" } },
        ExampleCase { "Tag", ".jpg : tag red", { "label" } },
        ExampleCase { "CaseSensitive", "DATA : case sensitive", { "caseSensitive" } },
        ExampleCase { "ModifiedLastWeek", ": modified last week", { "lastTimeUnit" } },
        ExampleCase { "CreatedInMonthYear", ": created in march 2019", { "monthYear" } },
        ExampleCase { "BiggerTwoWords", ": bigger than 10 mb", { "filesBiggerThan" } },
        ExampleCase { "InsideProjects", ": inside projects", { "inside" } },
        ExampleCase { "IsImage", ": is image", { "uti" } },
        ExampleCase { "IsFolder", ": is folder", { "isFolder" } },
        ExampleCase { "IsAFile", ": is a file", { "isFile" } },
        ExampleCase { "LastThreeDays", ": in the last 3 days", { "lastNDateUnit" } },
        ExampleCase { "FromTo", ": from march 2018 to may 2019", { "monthYearToMonthYear" } },
        ExampleCase { "Since", ": created since 2015", { "afterYear" } },
        ExampleCase {
            "Extension", ": .pdf smaller than 2 mb", { "extension", "filesSmallerThan" } },
        ExampleCase { "Content", ": content \"hello world\"", { "spotlightContent" } },
        ExampleCase { "Games", ": show games", { "listGames" } },
        ExampleCase { "Regex", ": regex ^rep.*\\d", { "regex" } },
        ExampleCase { "ShallowRemembered", ": downloads shallow", { "rememberedShallow" } }),
    [](const testing::TestParamInfo<ExampleCase>& info) { return std::string(info.param.name); });

} // namespace
