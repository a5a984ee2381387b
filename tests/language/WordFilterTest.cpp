/*
 * Checks which names the word commands let through and how they sort the typed words into lists.
 * The parameterised test builds a command from each FilterCase row and applies it to a result that
 * holds only a path. The plain tests cover the lists themselves and the commands that take no
 * words.
 */
#include "Dragnet/language/CaseSensitive.h"
#include "Dragnet/language/NotIncludingWords.h"
#include "Dragnet/language/ShowAllFiles.h"
#include "Dragnet/language/WildcardWords.h"
#include "Dragnet/store/SearchResult.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace trawler;

namespace {

SearchResult at(const char* path)
{
    SearchResult r;
    r.path = path;
    return r;
}

struct FilterCase {
    const char* name;
    bool minus; // NotIncludingWords, else WildcardWords
    QStringList written;
    const char* path;
    bool passes;
};

// gtest finds this by argument-dependent lookup and prints the case name on a failure instead of
// the raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class WordFilter : public testing::TestWithParam<FilterCase> { };

TEST_P(WordFilter, KeepsOrDropsByName)
{
    const FilterCase& c = GetParam();
    std::shared_ptr<CommandImplementation> command;
    if (c.minus)
        command = std::make_shared<NotIncludingWords>(c.written);
    else
        command = std::make_shared<WildcardWords>(c.written);
    EXPECT_EQ(command->commandImpApply(at(c.path)), c.passes);
}

// A lone start word must begin the name, so rep* refuses old report.pdf. With several, each may
// begin a later word, so rep* and sum* accept old report summary.pdf but not old preps
// summary.pdf. e* refuses an e followed by a combining accent, because the two form one character.
// The case names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WordFilter,
    testing::Values(
        FilterCase { "MinusDropsLowerCasedName", true, { "-old" }, "/d/Old notes.txt", false },
        FilterCase { "MinusKeepsOthers", true, { "-old" }, "/d/notes.txt", true },
        FilterCase { "MinusTestsOnlyTheName", true, { "-old" }, "/old/notes.txt", true },
        FilterCase { "MinusNoWords", true, {}, "/d/anything", true },
        FilterCase { "BareMinusExcludesNothing", true, { "-" }, "/d/notes.txt", true },
        FilterCase { "SingleStartWord", false, { "rep*" }, "/d/report 2019.pdf", true },
        FilterCase {
            "SingleStartWordMustBeginName", false, { "rep*" }, "/d/old report.pdf", false },
        FilterCase {
            "TwoStartWords", false, { "rep*", "sum*" }, "/d/old report summary.pdf", true },
        FilterCase { "StartWordInsideNameWord", false, { "rep*", "sum*" },
            "/d/old preps summary.pdf", false },
        FilterCase { "SingleEndWord", false, { "*.pdf" }, "/d/report.pdf", true },
        FilterCase { "SingleEndWordMustEndName", false, { "*.pdf" }, "/d/report.pdf.zip", false },
        FilterCase { "BothEndsKeepsOtherAsterisk", false, { "*x*" }, "/d/axb", false },
        FilterCase { "BothEndsLiteralAsterisk", false, { "*x*" }, "/d/*x*", true },
        FilterCase { "LoneAsteriskMatchesAll", false, { "*" }, "/d/anything at all", true },
        FilterCase { "FolderPathTrailingSlash", false, { "*.app" }, "/Apps/Tool.app/", true },
        FilterCase { "WholeCharacters", false, { "e*" }, "/d/e\u0301cole", false }),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(WordFilter, WordListsAsMade)
{
    const NotIncludingWords minus({ "-old", "new", "--x" });
    // Only one leading minus comes off, so --x excludes the text -x.
    EXPECT_EQ(minus.words, (QStringList { "old", "new", "-x" }));
    const WildcardWords wild({ "Rep*", "*.PDF", "*x*", "plain" });
    EXPECT_EQ(wild.words, (QStringList { "Rep*", "*.PDF", "*x*", "plain" }));
    // *x* enters both lists, each time losing the asterisk at one end, so on its own it accepts
    // only names that start with *x and end with x*. plain has no asterisk and enters neither.
    EXPECT_EQ(wild.startWithWords, (QStringList { "rep", "*x" }));
    EXPECT_EQ(wild.endsWithWords, (QStringList { ".pdf", "x*" }));
    EXPECT_TRUE(minus.commandIsOnlyAFilter());
    EXPECT_TRUE(wild.commandIsOnlyAFilter());
    EXPECT_EQ(minus.commandExample(), QString());
    EXPECT_FALSE(wild.commandStopsWordBasedSearches());
}

TEST(WordFilter, WordlessCommandsAcceptEverything)
{
    EXPECT_TRUE(ShowAllFiles().commandImpApply(at("/x")));
    EXPECT_TRUE(CaseSensitive().commandImpApply(at("")));
}

} // namespace
