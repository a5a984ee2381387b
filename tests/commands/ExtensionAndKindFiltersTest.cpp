/*
 * Checks how the extension filter and the kind filter judge a path, and how their parsers and
 * creators turn typed words into such filters. Extension cases go through the creator and are then
 * applied to a result that has only a path. Kind cases build the command directly on an assistant
 * that asks a fake type registry, so the answers come from fixed tables and not from the system's
 * type database. The remaining tests call the parsers and creators on their own and look at the
 * value, the number of consumed words and the refusals.
 */
#include "Dragnet/commands/ExtensionCommand.h"
#include "Dragnet/commands/UTICommand.h"
#include "Dragnet/core/UTIAssistant.h"
#include "Dragnet/store/SearchResult.h"
#include "FakeTypeRegistry.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace trawler;

namespace {

// Only the path is filled in, and the other fields keep their defaults.
SearchResult at(const std::string& path)
{
    SearchResult result;
    result.path = path;
    return result;
}

std::vector<SentenceComponent> words(const QString& text)
{
    return SentenceComponent::parseWords(text);
}

struct ExtensionCase {
    const char* name;
    const char* extension;
    const char* path;
    bool passes;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

class ExtensionFilter : public ::testing::TestWithParam<ExtensionCase> { };

TEST_P(ExtensionFilter, ComparesTheEndOfTheNameWithItsDot)
{
    const ExtensionCase& c = GetParam();
    // The extension goes in as a QString decoded from UTF-8 while the path stays a std::string of
    // bytes, so the non-ASCII rows have to match across both forms.
    const auto command = ExtensionCommandCreator::create("extension", { QString(c.extension) });
    ASSERT_TRUE(command);
    EXPECT_EQ(command->commandImpApply(at(c.path)), c.passes);
}

// "Documents" ends in "ts" but not in ".ts", so it must fail. "jpeg" has four characters against
// five in ".jpeg", so the comparison must not reach before its start. The Kelvin sign takes three
// bytes in UTF-8 and "k" only one, so a check that relied on equal byte lengths would miss that
// row.
INSTANTIATE_TEST_SUITE_P(Cases, ExtensionFilter,
    testing::Values(ExtensionCase { "SameCase", "pdf", "/d/report.pdf", true },
        ExtensionCase { "UpperCaseName", "pdf", "/d/REPORT.PDF", true },
        ExtensionCase { "LettersWithoutDot", "ts", "/home/u/Documents", false },
        ExtensionCase { "WithDot", "ts", "/v/clip.ts", true },
        ExtensionCase { "DoubleExtension", "gz", "/a/b.tar.gz", true },
        ExtensionCase { "OtherExtension", "pdf", "/d/report.pdfx", false },
        ExtensionCase { "ShorterThanTheSuffix", "jpeg", "jpeg", false },
        ExtensionCase { "NonAsciiExtension", "\u00e9t\u00e9", "/d/x.\u00c9T\u00c9", true },
        // A Kelvin sign lower-cases to "k".
        ExtensionCase { "KelvinSign", "mk", "/d/x.m\u212a", true },
        ExtensionCase { "EmptyPassesAll", "", "/d/noextension", true }),
    [](const testing::TestParamInfo<ExtensionCase>& info) { return std::string(info.param.name); });

TEST(ExtensionParts, ParserCreatorAndExtraWord)
{
    // The parser takes one word, drops the dot and lower-cases the rest, leaving "smaller" to the
    // next template word. A bare "pdf" is refused, because here the dot is what marks an
    // extension.
    const auto parsed = ExtensionCommandCreator::extensionVariable(words(".PDF smaller"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(std::any_cast<QString>(parsed->value), "pdf");
    EXPECT_EQ(parsed->numberOfConsumedWords, 1);
    EXPECT_EQ(
        std::any_cast<QString>(ExtensionCommandCreator::extensionVariable(words("."))->value), "");
    EXPECT_FALSE(ExtensionCommandCreator::extensionVariable(words("pdf")));
    EXPECT_FALSE(ExtensionCommandCreator::extensionVariable({}));

    EXPECT_FALSE(ExtensionCommandCreator::create("extension", {}));
    // A word (after "extension" or "ext") names the extension with or without its dot.
    for (const char* word : { "pdf", ".PDF" }) {
        // The creator accepts a SentenceComponent as well as a QString. The cast gets at the field
        // that holds the normalised extension.
        const auto fromWord = std::dynamic_pointer_cast<ExtensionCommand>(
            ExtensionCommandCreator::create("extension", { words(word)[0] }));
        ASSERT_TRUE(fromWord) << word;
        EXPECT_EQ(fromWord->wantedFileNameExtension, "pdf");
    }
    // A lone dot names no extension, and an argument of another type is refused with a null result
    // instead of an exception.
    EXPECT_FALSE(ExtensionCommandCreator::create("extension", { words(".")[0] }));
    EXPECT_FALSE(ExtensionCommandCreator::create("extension", { 42 }));
    const auto made = ExtensionCommandCreator::create("extension", { QString("pdf") });
    ASSERT_TRUE(made);
    EXPECT_EQ(made->commandImpExtraSearchStrings(), QStringList { "pdf" });
    EXPECT_EQ(made->commandExample(), ".**pdf**");
    EXPECT_FALSE(made->commandIsOnlyAFilter());
    EXPECT_FALSE(made->commandStopsWordBasedSearches());
}

class KindFilter : public ::testing::Test {
protected:
    // Sets up a chain from extension to identifier to description and declaration. The path
    // "/d/noext" has no extension and appears only among the file kinds, so it can be answered in
    // no other way.
    void SetUp() override
    {
        registry->identifiers = { { "m4v", "video/x-m4v" }, { "jpg", "image/jpeg" } };
        registry->descriptions
            = { { "video/x-m4v", "MPEG-4 video" }, { "image/jpeg", "JPEG image" } };
        registry->declarations = { { "video/x-m4v",
            QVariantMap { { "UTTypeConformsTo", QStringList { "video/mp4" } },
                { "UTTypeDescription", "MPEG-4 video" } } } };
        registry->fileKinds = { { "/d/noext", "Shell script" } };
    }

    bool passes(const QString& kind, const std::string& path)
    {
        // The command gets a pointer to the fixture's assistant and lives only for this
        // expression, so the assistant outlasts it.
        return UTICommand(kind, &assistant).commandImpApply(at(path));
    }

    // Declared before the assistant, which takes it in its initialiser.
    std::shared_ptr<testsupport::FakeTypeRegistry> registry
        = std::make_shared<testsupport::FakeTypeRegistry>();
    UTIAssistant assistant { registry };
};

TEST_F(KindFilter, AsksTheKindServiceAboutTheExtension)
{
    EXPECT_TRUE(passes("video", "/v/Summer.m4v"));
    // Of the texts registered for m4v, only the conformed type "video/mp4" contains "mp4", so this
    // passes through the declaration.
    EXPECT_TRUE(passes("mp4", "/v/Summer.m4v"));
    EXPECT_TRUE(passes("image", "/p/img_1.jpg"));
    EXPECT_FALSE(passes("audio", "/v/Summer.m4v"));
    // Without a kind for the extension, the file's own kind is asked for.
    EXPECT_EQ(registry->fileKindQueries.load(), 0);
    // The counter was still zero after the four questions above, so those were settled by the
    // extension alone; this one has to move it.
    EXPECT_TRUE(passes("script", "/d/noext"));
    EXPECT_GT(registry->fileKindQueries.load(), 0);
}

TEST(KindParts, ParserRefusesTheWordsOfOtherPhrases)
{
    // These words belong to other phrases, "is folder" and "content ...", and the capital letter
    // shows that the refusal ignores case.
    for (const char* refused : { "folder", "Content" })
        EXPECT_FALSE(UTICommandCreator::utiVariable(words(refused))) << refused;
    const auto parsed = UTICommandCreator::utiVariable(words("Movie clips"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(std::any_cast<QString>(parsed->value), "movie");
    EXPECT_EQ(parsed->numberOfConsumedWords, 1);
    EXPECT_FALSE(UTICommandCreator::utiVariable({}));

    // A missing argument and one of the wrong type both give no command.
    EXPECT_FALSE(UTICommandCreator::create("uti", {}));
    EXPECT_FALSE(UTICommandCreator::create("uti", { 1 }));
    const auto made = UTICommandCreator::create("uti", { QString("audio") });
    ASSERT_TRUE(made);
    EXPECT_EQ(made->commandExample(), "is **audio**");
}

} // namespace
