#include "Dragnet/commands/FileOrFolderCommand.h"
#include "Dragnet/commands/RegexCommand.h"
#include "Dragnet/store/SearchResult.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace trawler;

namespace {

SearchResult at(const std::string& path, std::optional<bool> isDirectory = std::nullopt)
{
    SearchResult result;
    result.path = path;
    result.isDirectory = isDirectory;
    return result;
}

std::vector<SentenceComponent> words(const QString& text)
{
    return SentenceComponent::parseWords(text);
}

// A word as typed, colons included (the tokenizer would take them for the command colon).
SentenceComponent typed(const QString& text)
{
    SentenceComponent word;
    word.textOriginalCase = text;
    word.textLowered = text.toLower();
    return word;
}

struct KindCase {
    const char* name;
    const char* path;
    std::optional<bool> isDirectory;
    bool isFile;
    bool isFolder;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class FileOrFolderFilter : public ::testing::TestWithParam<KindCase> { };

TEST_P(FileOrFolderFilter, KeepsOnlyItsKind)
{
    const KindCase& c = GetParam();
    const auto file = FileOrFolderCommandCreator::create("isFile", {});
    const auto folder = FileOrFolderCommandCreator::create("isFolder", {});
    ASSERT_TRUE(file && folder);
    EXPECT_EQ(file->commandImpApply(at(c.path, c.isDirectory)), c.isFile);
    EXPECT_EQ(folder->commandImpApply(at(c.path, c.isDirectory)), c.isFolder);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileOrFolderFilter,
    testing::Values(KindCase { "File", "/d/a.txt", false, true, false },
        KindCase { "Folder", "/d/pics", true, false, true },
        KindCase { "Unknown", "/d/what", std::nullopt, false, false },
        // An application folder is neither; the suffix is compared as written.
        KindCase { "ApplicationFolder", "/apps/Editor.desktop", true, false, false },
        KindCase { "ApplicationSuffixInCapitals", "/apps/Editor.DESKTOP", true, false, true },
        KindCase { "ApplicationEntryFile", "/apps/editor.desktop", false, true, false }),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(FileOrFolderCreator, DecidesByTheKeyAlone)
{
    EXPECT_FALSE(FileOrFolderCommandCreator::create("isLink", {}));
    EXPECT_EQ(
        FileOrFolderCommandCreator::create("isFolder", { 1 })->commandExample(), "is **folder**");
    EXPECT_EQ(FileOrFolderCommandCreator::create("isFile", {})->commandExample(), "is **file**");
}

struct PatternCase {
    const char* name;
    const char* pattern;
    const char* path;
    bool passes;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class RegexFilter : public ::testing::TestWithParam<PatternCase> { };

TEST_P(RegexFilter, MatchesTheNameOnly)
{
    const PatternCase& c = GetParam();
    const auto command = RegexCommandCreator::create("regex", { words(c.pattern)[0] });
    ASSERT_TRUE(command);
    EXPECT_EQ(command->commandImpApply(at(c.path)), c.passes);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegexFilter,
    testing::Values(PatternCase { "Anywhere", "port", "/d/Report.txt", true },
        PatternCase { "AnyCase", "^REP", "/d/report.txt", true },
        PatternCase { "Anchored", "^rep.*\\d$", "/d/rep_2019", true },
        PatternCase { "AnchoredMiss", "^rep.*\\d$", "/d/rep_2019.txt", false },
        PatternCase { "FolderNamesTakeNoPart", "^projects", "/projects/readme", false },
        PatternCase { "NoSlashInNames", "d/r", "/d/readme", false },
        PatternCase { "LeadingSetting", "(*UCP)^rep\\w+$", "/d/report", true },
        PatternCase { "NonAscii", "^\u00e9t\u00e9", "/d/\u00c9T\u00c9 2019.jpg", true }),
    [](const testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

TEST(RegexParts, OnlyPatternsThatCompileAreTaken)
{
    const auto parsed = RegexCommandCreator::regexVariable(words("^Rep[0-9]+ today"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(std::any_cast<SentenceComponent>(parsed->value).textOriginalCase, "^Rep[0-9]+");
    EXPECT_EQ(parsed->numberOfConsumedWords, 1);
    EXPECT_FALSE(RegexCommandCreator::regexVariable(words("rep[0-9")));
    EXPECT_FALSE(RegexCommandCreator::regexVariable(words("(unclosed")));
    EXPECT_FALSE(RegexCommandCreator::regexVariable({}));

    EXPECT_FALSE(RegexCommandCreator::create("regex", {}));
    EXPECT_FALSE(RegexCommandCreator::create("regex", { QString("rep") }));
    EXPECT_FALSE(RegexCommandCreator::create("regex", { words("rep[0-9")[0] }));
    const auto made = std::dynamic_pointer_cast<RegexCommand>(
        RegexCommandCreator::create("regex", { words("^Rep")[0] }));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->regex, "^Rep");
    EXPECT_EQ(made->commandExample(), "regex **^Rep**");
}

TEST(RegexParts, APatternWordIsCompiledOncePerText)
{
    // What each keystroke's parse does with the pattern word: the variable parser checks it,
    // the creator makes the command; a key typed in another word parses the same word again.
    const QString pattern = QStringLiteral("(a+)+x");
    const std::uint64_t before = RegexCommand::compilationCount();
    for (int keystroke = 0; keystroke < 3; ++keystroke) {
        ASSERT_TRUE(RegexCommandCreator::regexVariable(words(pattern)));
        ASSERT_TRUE(RegexCommandCreator::create("regex", { words(pattern)[0] }));
    }
    EXPECT_EQ(RegexCommand::compilationCount() - before, 1u);

    // Another text is compiled in its turn, and the first is still at hand.
    ASSERT_TRUE(RegexCommandCreator::create("regex", { words(pattern + u'y')[0] }));
    ASSERT_TRUE(RegexCommandCreator::create("regex", { words(pattern)[0] }));
    EXPECT_EQ(RegexCommand::compilationCount() - before, 2u);
}

TEST(RegexParts, ACommandMadeFromAKeptPatternSearchesWithThatPattern)
{
    // Typing a pattern word, one letter more, then Backspace: the shorter pattern comes back
    // from the kept ones, behind the newer one, and must still be the one searched with. Each
    // name below matches its own pattern only.
    const std::vector<std::pair<QString, std::string>> typedThenFound {
        { QStringLiteral("^keptrep$"), "keptrep" },
        { QStringLiteral("^keptrepo$"), "keptrepo" },
        { QStringLiteral("^keptrepor$"), "keptrepor" },
    };
    const auto commandFor = [](const QString& pattern) {
        return RegexCommandCreator::create("regex", { typed(pattern) });
    };
    for (const auto& [pattern, name] : typedThenFound)
        ASSERT_TRUE(commandFor(pattern));
    // The oldest first: each is at the back of the kept patterns when it is asked for.
    const std::uint64_t before = RegexCommand::compilationCount();
    for (const auto& [pattern, name] : typedThenFound) {
        SCOPED_TRACE(pattern.toStdString());
        const auto command = commandFor(pattern);
        ASSERT_TRUE(command);
        for (const auto& [otherPattern, otherName] : typedThenFound)
            EXPECT_EQ(command->commandImpApply(at("/home/u/" + otherName)), otherName == name)
                << otherName;
    }
    EXPECT_EQ(RegexCommand::compilationCount(), before) << "each pattern came from the kept ones";
}

TEST(RegexParts, ANameThatCostsTooMuchWorkCountsAsNoMatch)
{
    // The first branch backtracks through every way of splitting the run of "a"s before the
    // second one matches: a few thousand steps for 10 letters, hundreds of thousands for 18.
    const auto command = RegexCommandCreator::create("regex", { typed("^(?:(a+)+!|a+b)") });
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->commandImpApply(at("/d/" + std::string(10, 'a') + "b")));
    EXPECT_FALSE(command->commandImpApply(at("/d/" + std::string(18, 'a') + "b")));
    // Without the limit the engine would have found the match.
    QRegularExpression unlimited("^(?:(a+)+!|a+b)");
    EXPECT_TRUE(unlimited.match(QString(18, u'a') + u'b').hasMatch());

    // A pattern that asks for a larger limit of its own does not get it.
    const auto raised = RegexCommandCreator::create(
        "regex", { typed("(*LIMIT_MATCH=1000000000)^(?:(a+)+!|a+b)") });
    ASSERT_TRUE(raised);
    EXPECT_FALSE(raised->commandImpApply(at("/d/" + std::string(18, 'a') + "b")));
}

} // namespace
