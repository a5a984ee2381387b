/*
 * Checks two search filters by building each through its creator and applying it to single
 * results. The folder filter is given made-up paths and a table of cases, since its verdicts here
 * follow from the path text and the quoting of the word. The tag filter needs real files, so its
 * fixture makes a temporary tree and writes extended attributes before each test. Both creators
 * are also handed missing or wrongly typed arguments, for which they must return no command.
 */
#include "Dragnet/commands/InsideCommand.h"
#include "Dragnet/commands/LabelCommand.h"
#include "Dragnet/store/SearchResult.h"
#include "Platform/fs/ExtendedAttributes.h"
#include "TempTree.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/xattr.h>

using namespace trawler;

namespace {

SearchResult at(const std::string& path)
{
    SearchResult result;
    result.path = path;
    return result;
}

// Takes the first parsed word only, so the text must hold at least one. The quote flag is set by
// hand, overriding whatever the parser left there.
SentenceComponent word(const QString& text, bool quoted = false)
{
    SentenceComponent component = SentenceComponent::parseWords(text).front();
    component.wasInQuotes = quoted;
    return component;
}

struct FolderCase {
    const char* name;
    const char* word;
    bool quoted;
    const char* path;
    bool passes;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class FolderFilter : public ::testing::TestWithParam<FolderCase> { };

TEST_P(FolderFilter, KeepsItemsBelowTheNamedFolder)
{
    const FolderCase& c = GetParam();
    const auto command = InsideCommandCreator::create("inside", { word(c.word, c.quoted) });
    ASSERT_TRUE(command);
    EXPECT_EQ(command->commandImpApply(at(c.path)), c.passes);
}

// The slash takes part in an unquoted match: "u/proj" is found in the lowered "/home/u/projects".
// For the item "/home" nothing remains above its own name, so "home" fails.
INSTANTIATE_TEST_SUITE_P(Cases, FolderFilter,
    testing::Values(
        // Unquoted: any part of a folder name above the item, in any letter case.
        FolderCase { "PrefixOfAFolder", "proj", false, "/home/u/Projects/app/main.c", true },
        FolderCase { "UpperCaseWord", "PROJECTS", false, "/home/u/Projects/x", true },
        FolderCase { "MiddleOfAName", "oject", false, "/home/u/Projects/x", true },
        FolderCase { "OwnNameIsNotLookedAt", "projects", false, "/home/u/other/Projects", false },
        FolderCase { "AcrossComponents", "u/proj", false, "/home/u/Projects/x", true },
        FolderCase { "NotOnThePath", "recipes", false, "/home/u/Projects/x", false },
        FolderCase { "ItemAtTheRoot", "home", false, "/home", false },
        // Quoted: a whole component, the item's own name included.
        FolderCase { "QuotedWholeComponent", "projects", true, "/home/u/Projects/x", true },
        FolderCase { "QuotedPartIsNotEnough", "proj", true, "/home/u/Projects/x", false },
        FolderCase { "QuotedOwnName", "projects", true, "/home/u/other/Projects", true }),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(FolderFilterCreator, NeedsAWordAndTakesItsQuotes)
{
    EXPECT_FALSE(InsideCommandCreator::create("inside", {}));
    // A plain string is not a parsed word, so the creator gives a null pointer.
    EXPECT_FALSE(InsideCommandCreator::create("inside", { QString("docs") }));
    const auto made = std::dynamic_pointer_cast<InsideCommand>(
        InsideCommandCreator::create("inside", { word("Docs", true) }));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->insidePath, "docs");
    EXPECT_TRUE(made->completePathComponent);
    EXPECT_EQ(made->commandExample(), "inside **folder**");
    EXPECT_TRUE(made->commandImpExtraSearchStrings().isEmpty());
    EXPECT_FALSE(made->commandIsOnlyAFilter());
}

class TagFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Probes for support first: on a file system without user attributes the skip ends SetUp
        // and the test body does not run.
        if (::setxattr(tagged.c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "no user extended attributes here (errno " << errno << ")";
        ::removexattr(tagged.c_str(), "user.probe");
        ASSERT_TRUE(platform::writeTagNames(tagged, { "Reddish", "Work Stuff" }));
        // The value equals the word searched for later, so a filter reading the wrong attribute
        // would be caught. The length 3 leaves out the terminating zero.
        ASSERT_EQ(::setxattr(otherAttribute.c_str(), "user.comment", "red", 3, 0), 0);
    }

    bool passes(const QString& tag, const std::string& path) const
    {
        // A null command also yields false, so only the expected matches prove that one was made.
        const auto command = LabelCommandCreator::create("label", { word(tag) });
        return command && command->commandImpApply(at(path));
    }

    // Must stay declared before the paths, whose initializers call it.
    testsupport::TempTree tree { "tagged.txt=x", "plain.txt=x", "other.txt=x" };
    std::string tagged = tree.path("tagged.txt");
    std::string plain = tree.path("plain.txt");
    std::string otherAttribute = tree.path("other.txt");
};

TEST_F(TagFilter, MatchesAPartOfATagName)
{
    EXPECT_TRUE(passes("red", tagged));
    EXPECT_TRUE(passes("RED", tagged));
    EXPECT_TRUE(passes("stuff", tagged));
    EXPECT_FALSE(passes("blue", tagged));
    // The names are joined with blanks, so a word may run from one name into the next.
    EXPECT_TRUE(passes("dish", tagged));
    EXPECT_FALSE(passes("red", plain));
    // Only the tag attribute counts.
    EXPECT_FALSE(passes("red", otherAttribute));
    // A file that does not exist counts as having no tags.
    EXPECT_FALSE(passes("red", tree.path("missing.txt")));
}

TEST(TagFilterCreator, NeedsAWord)
{
    EXPECT_FALSE(LabelCommandCreator::create("label", {}));
    EXPECT_FALSE(LabelCommandCreator::create("label", { 3 }));
    const auto made = LabelCommandCreator::create("label", { word("Red") });
    ASSERT_TRUE(made);
    EXPECT_EQ(made->commandExample(), "tag **red**");
}

} // namespace
