/*
 * Runs metadata queries, text search and text folding against known answers. One table of queries
 * is evaluated against the same sample item, and a second table holds texts that must be refused
 * with a description. The search and folding tests compare their results with a simpler reference,
 * std::string::find or folding one code point at a time, because working in blocks or pieces must
 * not change the answer.
 */
#include "Platform/metadata/Predicate.h"
#include "Platform/dispatch/Clock.h"
#include "Platform/metadata/ContentMatcher.h"
#include "Platform/metadata/TextFolding.h"
#include "TempTree.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

using platform::ContentMatcher;
using platform::FoldOptions;
using platform::MetadataDate;
using platform::MetadataItem;
using platform::MetadataValue;
using platform::Predicate;

namespace {

// A document as a backend would report it: 2 KiB, created 2001-01-02, changed 2001-01-03,
// written by two people.
MetadataItem sampleItem()
{
    // Attributes that are not set here count as absent, and the cases on kMDItemTitle and
    // kMDItemRecordingYear depend on that.
    MetadataItem item;
    item.setValue("kMDItemPath", std::string("/home/ann/Reports/Année Übersicht.txt"));
    item.setValue("kMDItemFSName", std::string("Année Übersicht.txt"));
    item.setValue("kMDItemFSSize", std::int64_t(2048));
    // The values are offset by the seconds between 1970 and 2001, while queries count from 2001.
    // One day after the start of 2001 is therefore 86400.0 in a query, and two days are 172800.0.
    item.setValue(
        "kMDItemFSCreationDate", MetadataDate { platform::secondsFrom1970To2001 + 86400.0 });
    item.setValue("kMDItemFSContentChangeDate",
        MetadataDate { platform::secondsFrom1970To2001 + 2 * 86400.0 });
    item.setValues("kMDItemAuthors",
        { MetadataValue(std::string("Zoë Brook")), MetadataValue(std::string("Straße Ltd")) });
    item.setValue("kMDItemContentType", std::string("text/plain"));
    item.setValue("kMDItemTextContent", std::string("Quarterly figures: Größe und Café.\n"));
    return item;
}

// One query and whether the sample item satisfies it.
struct Case {
    const char* text;
    bool expected;
};
// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// type. Failures then show the query instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

class PredicateEvaluation : public ::testing::TestWithParam<Case> { };

TEST_P(PredicateEvaluation, AgainstSampleItem)
{
    std::string error;
    const auto predicate = Predicate::fromFormat(GetParam().text, &error);
    // Stops here on a parse failure, since the next line dereferences the predicate, and shows the
    // parser's own description.
    ASSERT_TRUE(predicate) << error;
    EXPECT_EQ(predicate->evaluate(sampleItem()), GetParam().expected);
}

// A like pattern on a name must cover the whole value: "annee?ubersicht.txt" matches, with ?
// standing for the space, while the same pattern ending in ".tx" does not. Text content is
// searched instead, so "quarterly*cafe" matches there without a star at either end. With [d] alone
// accents are dropped but case still counts, so "*Annee*" matches and "*ANNEE*" does not.
const Case evaluationCases[] = {
    // names: case and diacritics folding only where asked for
    { R"(kMDItemFSName like[cd] "*annee*")", true },
    { R"(kMDItemFSName like[c] "*annee*")", false },
    { R"(kMDItemFSName like[d] "*Annee*")", true },
    { R"(kMDItemFSName like[d] "*ANNEE*")", false },
    { R"(kMDItemFSName like "*Année*")", true },
    { R"(kMDItemFSName like "*année*")", false },
    { R"(kMDItemFSName like[cd] "*UBERSICHT*")", true },
    { R"(kMDItemFSName like[cd] "annee?ubersicht.txt")", true },
    { R"(kMDItemFSName like[cd] "annee?ubersicht.tx")", false },
    { R"(kMDItemFSName like[cd] "ann??*")", true },
    { R"(kMDItemFSName == "Année Übersicht.txt")", true },
    { R"(kMDItemFSName ==[cd] "annee ubersicht.txt")", true },
    { R"(kMDItemFSName != "other")", true },
    // the author term matches when any of several values matches; ß folds to ss
    { R"(kMDItemAuthors like[cd] "*zoe*")", true },
    { R"(kMDItemAuthors like[cd] "*strasse*")", true },
    { R"(kMDItemAuthors like[cd] "*nobody*")", false },
    // joined terms as the query set builds them
    { R"(kMDItemFSName like[cd] "*annee*" && kMDItemFSName like[cd] "*txt*")", true },
    { R"(kMDItemFSName like[cd] "*annee*" && kMDItemFSName like[cd] "*pdf*")", false },
    { R"(kMDItemAuthors like[cd] "*x*" || kMDItemFSName like[cd] "*annee*")", true },
    { R"(!(kMDItemFSName like[cd] "*annee*"))", false },
    { R"(! kMDItemFSName like[cd] "*pdf*" && kMDItemFSSize == 2048)", true },
    { R"((kMDItemFSSize < 10 || kMDItemFSSize > 2000) && kMDItemFSSize <= 2048)", true },
    // dates are seconds since 2001-01-01
    { "kMDItemFSCreationDate >= 86400.0 && kMDItemFSCreationDate <= 86400.0", true },
    { "kMDItemFSCreationDate > 86400.0", false },
    { "kMDItemFSContentChangeDate >= -1000.0 && kMDItemFSContentChangeDate <= 172800.0", true },
    { "kMDItemFSSize >= 0 && kMDItemFSSize <= 2047", false },
    { "kMDItemFSSize >= 2048 && kMDItemFSSize <= 2048", true },
    // absent attributes match nothing, whatever the operator
    { R"(kMDItemTitle like[cd] "*")", false },
    { R"(kMDItemTitle != "x")", false },
    { R"(kMDItemRecordingYear == 2001)", false },
    // a string compared with a number (and back) matches nothing
    { R"(kMDItemFSSize == "2048")", false },
    { "kMDItemFSName == 5", false },
    // text content is searched for the literal, folded as asked
    { R"(kMDItemTextContent like[cd] "grosse und cafe")", true },
    { R"(kMDItemTextContent like[cd] "quarterly*cafe")", true },
    { R"(kMDItemTextContent like[cd] "cafe*quarterly")", false },
    { R"(kMDItemTextContent like "Größe")", true },
    { R"(kMDItemTextContent like "größe")", false },
    // type identifiers are compared as the desktop's MIME types
    { "kMDItemContentType == 'public.text'", true },
    { "kMDItemContentType == 'public.image'", false },
    { "kMDItemContentType == 'com.apple.application-bundle'", false },
};

// Test name suffixes may hold only letters, digits and underscores, so the query text cannot serve
// as one. The index counts from zero: case7 is the eighth row, and inserting a row renames those
// after it.
INSTANTIATE_TEST_SUITE_P(Cases, PredicateEvaluation, ::testing::ValuesIn(evaluationCases),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(Predicate, EscapedLiteralsKeepTypedCharacters)
{
    MetadataItem item;
    item.setValue("kMDItemFSName", std::string(R"(say "hi" \o/.txt)"));
    // As the query set writes a typed word: backslash and quote preceded by a backslash.
    const auto predicate = Predicate::fromFormat(R"(kMDItemFSName like[cd] "*\"hi\" \\o/*")");
    ASSERT_TRUE(predicate);
    EXPECT_TRUE(predicate->evaluate(item));
    // The name has no apostrophe, so only the second clause can match. Its doubled backslash
    // becomes one literal backslash, which must not turn the star after it into an ordinary
    // character.
    const auto single
        = Predicate::fromFormat(R"(kMDItemFSName like '*\'*' || kMDItemFSName like '*\\*')");
    ASSERT_TRUE(single);
    EXPECT_TRUE(single->evaluate(item));
}

TEST(Predicate, WildcardsTypedIntoAWordKeepTheirMeaning)
{
    MetadataItem item;
    item.setValue("kMDItemFSName", std::string("draft-2.odt"));
    // Here ? stands for the "a" of "draft"; in the next pattern the middle star covers "raft-".
    EXPECT_TRUE(Predicate::fromFormat(R"(kMDItemFSName like[cd] "*dr?ft*")")->evaluate(item));
    EXPECT_TRUE(Predicate::fromFormat(R"(kMDItemFSName like[cd] "*d*2*")")->evaluate(item));
}

TEST(Predicate, MetadataSearchOf78Clauses)
{
    static const char* attributes[] = { "kMDItemTitle", "kMDItemMusicalGenre", "kMDItemAuthors",
        "kMDItemRecordingYear", "kMDItemAlbum", "kMDItemDisplayName", "kMDItemSecurityMethod",
        "kMDItemAuthorAddresses", "kMDItemCity", "kMDItemComment", "kMDItemCopyright",
        "kMDItemEmailAddresses", "kMDItemFinderComment", "kMDItemHeadline", "kMDItemInstructions",
        "kMDItemOrganizations", "kMDItemParticipants", "kMDItemStateOrProvince", "kMDItemSubject",
        "kMDItemTheme", "kMDItemAuthorEmailAddresses", "kMDItemFocalLength",
        "kMDItemAcquisitionMake", "kMDItemAcquisitionModel", "kMDItemISOSpeed", "kMDItemLayerNames",
        "kMDItemProfileName", "kMDItemResolutionWidthDPI", "kMDItemResolutionHeightDPI",
        "kMDItemExposureTimeSeconds", "kMDItemNamedLocation", "kMDItemPixelHeight",
        "kMDItemPixelWidth", "kMDItemDirector", "kMDItemProducer", "kMDItemPerformers",
        "kMDItemComposer", "kMDItemLyricist", "kMDItemTimeSignature" };
    // Joins 39 attributes with two words each into one query of 78 clauses separated by ||.
    std::string text;
    for (const char* attribute : attributes) {
        for (const char* word : { "zoe", "brook" }) {
            if (!text.empty())
                text += " || ";
            text += std::string(attribute) + " like[cd] \"*" + word + "*\"";
        }
    }
    const auto predicate = Predicate::fromFormat(text);
    ASSERT_TRUE(predicate);
    // A chain of || becomes one node with all clauses as direct children, not a nest of pairs.
    EXPECT_EQ(predicate->root().children.size(), 78u);
    // Of the attributes listed, the sample item has only kMDItemAuthors, whose "Zoë Brook" matches
    // through the folded clauses.
    EXPECT_TRUE(predicate->evaluate(sampleItem()));
    MetadataItem anonymous;
    anonymous.setValue("kMDItemFSName", std::string("zoe brook.txt"));
    EXPECT_FALSE(predicate->evaluate(anonymous)); // kMDItemFSName is not among them
}

TEST(Predicate, ApplicationPredicates)
{
    MetadataItem game;
    game.setValue("kMDItemContentType", std::string("application/x-desktop"));
    game.setValues("kMDItemAppStoreCategoryType",
        { MetadataValue(std::string("public.app-category.games")),
            MetadataValue(std::string("public.app-category.board-games")) });
    // A desktop entry counts as an application bundle, whereas the text/plain item in the table
    // above does not.
    EXPECT_TRUE(Predicate::fromFormat("kMDItemContentType == 'com.apple.application-bundle'")
                    ->evaluate(game));
    EXPECT_TRUE(Predicate::fromFormat("kMDItemAppStoreCategoryType like '*game*'")->evaluate(game));
}

// A type of its own, so that the PrintTo below applies to it and not to every const char*.
struct Malformed {
    const char* text;
};
void PrintTo(const Malformed& c, std::ostream* os) { *os << c.text; }

class PredicateRefusal : public ::testing::TestWithParam<Malformed> { };

TEST_P(PredicateRefusal, IsRefusedWithADescription)
{
    std::string error;
    EXPECT_FALSE(Predicate::fromFormat(GetParam().text, &error));
    // Refusal alone is not enough: the caller must also get a text to show.
    EXPECT_FALSE(error.empty());
}

// Covers missing operands and operators, a literal on the left, broken option brackets, unknown
// escapes, malformed numbers and unbalanced parentheses. In the row ending in a\"* the escaped
// quote belongs to the literal, so the string never closes.
const Malformed malformedCases[] = {
    { "" },
    { "   " },
    { "kMDItemFSName" },
    { "kMDItemFSName ==" },
    { "kMDItemFSName like" },
    { "== 'x'" },
    { "'x' == kMDItemFSName" },
    { R"(kMDItemFSName like[cd] "*unterminated)" },
    { R"(kMDItemFSName like[cd] "*a\"*)" },
    { R"(kMDItemFSName like[x] "*a*")" },
    { R"(kMDItemFSName like[] "*a*")" },
    { R"(kMDItemFSName like[cd "*a*")" },
    { R"(kMDItemFSName like "\q")" },
    { R"(kMDItemFSName like 5)" },
    { "kMDItemFSSize >= 1.2.3" },
    { "kMDItemFSSize >= 12abc" },
    { "kMDItemFSSize >= -" },
    { "kMDItemFSSize >= 1 &&" },
    { "kMDItemFSSize >= 1 && && kMDItemFSSize < 2" },
    { "|| kMDItemFSSize >= 1" },
    { "(kMDItemFSSize >= 1" },
    { "kMDItemFSSize >= 1)" },
    { "kMDItemFSSize >= 1 kMDItemFSSize < 2" },
    { "kMDItemFSSize # 1" },
    { "kMDItemFSSize >= 1 & kMDItemFSSize < 2" },
    { "!" },
    { "()" },
};

INSTANTIATE_TEST_SUITE_P(Cases, PredicateRefusal, ::testing::ValuesIn(malformedCases),
    [](const ::testing::TestParamInfo<Malformed>& info) {
        return "case" + std::to_string(info.index);
    });

TEST(Predicate, DeepNestingIsRefusedNotFatal)
{
    // A parser that calls itself once for each sign could exhaust the stack at this depth, which
    // would end the whole test program. The text must come back as an ordinary refusal, both for
    // parentheses and for negations.
    std::string text(100000, '(');
    EXPECT_FALSE(Predicate::fromFormat(text));
    std::string negations(100000, '!');
    EXPECT_FALSE(Predicate::fromFormat(negations + "kMDItemFSSize > 1"));
}

TEST(ContentMatcher, FindsMatchesAcrossPieceBoundaries)
{
    // A text read 7 bytes at a time: every match straddles some boundary.
    const std::string text = "xxxxxx Prélude à l'après-midi d'un faune xxxxxx";
    // Starts again at offset zero for each matcher, because the offset is local to the lambda.
    auto scanned = [&](const ContentMatcher& matcher) {
        std::size_t offset = 0;
        return matcher.scan(
            [&](char* buffer, std::size_t capacity) -> ssize_t {
                // At the end of the text the count is 0, which tells the scan to stop, as a read()
                // at end of file would.
                const std::size_t count
                    = std::min({ capacity, text.size() - offset, std::size_t(7) });
                std::copy_n(text.data() + offset, count, buffer);
                offset += count;
                return static_cast<ssize_t>(count);
            },
            7);
    };
    // The first flag folds case, the second diacritics.
    const FoldOptions cd { true, true };
    // "Prélude" starts at byte 7 and é takes two bytes, so the second piece ends after the "d" and
    // the final "e" arrives with the third.
    EXPECT_TRUE(scanned(ContentMatcher("PRELUDE A L'APRES", cd, true)));
    EXPECT_TRUE(scanned(ContentMatcher("prelude*faune", cd, true)));
    EXPECT_TRUE(scanned(ContentMatcher("pr?lude", cd, true)));
    // The parts between stars must occur in the order of the pattern, and here "prelude" comes
    // before "faune".
    EXPECT_FALSE(scanned(ContentMatcher("faune*prelude", cd, true)));
    EXPECT_TRUE(scanned(ContentMatcher("après-midi", {}, false)));
    EXPECT_FALSE(scanned(ContentMatcher("apres-midi", {}, false)));
    // A pattern without any literal part has nothing to look for and matches.
    EXPECT_TRUE(scanned(ContentMatcher("*", {}, true)));
}

// The search looks for a piece's least common byte first: whatever the text holds of that byte,
// and wherever it ends, the answer is a plain search's.
TEST(ContentMatcher, FindsWhatAPlainSearchFinds)
{
    // A fixed seed gives the same texts in each run, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    // The comma expression first advances the seed and then returns 15 of its upper bits, a number
    // from 0 to 32767.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    // Few distinct letters make both real matches and near misses frequent; repeating x makes it
    // far more common than e.
    const std::vector<std::string> alphabets { "ex ", "xxxxxxxxe", "mutex ", "qz" };
    for (const std::string& alphabet : alphabets) {
        for (int round = 0; round < 300; ++round) {
            std::string text;
            // Texts are 0 to 399 bytes long and patterns 1 to 6, so empty texts and patterns
            // longer than the text can occur, but an empty pattern cannot.
            const std::size_t length = next() % 400;
            for (std::size_t i = 0; i < length; ++i)
                text.push_back(alphabet[next() % alphabet.size()]);
            std::string pattern;
            const std::size_t patternLength = 1 + next() % 6;
            for (std::size_t i = 0; i < patternLength; ++i)
                pattern.push_back(alphabet[next() % alphabet.size()]);
            const bool expected = text.find(pattern) != std::string::npos;
            EXPECT_EQ(ContentMatcher(pattern, {}, false).matchesText(text), expected)
                << "\"" << pattern << "\" in \"" << text << "\"";
        }
    }
    // A long text of nothing but the rarest byte, the piece at its very end.
    const std::string many = std::string(100000, 'x') + "mutex";
    EXPECT_TRUE(ContentMatcher("mutex", {}, false).matchesText(many));
    // The text ends in "mutex", so this pattern agrees up to the last byte and must then fail
    // without reading past the end.
    EXPECT_FALSE(ContentMatcher("mutexes", {}, false).matchesText(many));
}

TEST(ContentMatcher, ReadsFilesOfEverySizeWhole)
{
    // The buffer follows the file's size: a match at the very end of a small file, across the
    // largest piece's boundary of a large one, behind the prefix already read, and past the
    // limit (not found) must all come out as for a text given whole.
    testsupport::TempTree tree;
    const std::size_t large = ContentMatcher::defaultChunkSize;
    // Numbers are chosen to cut the needle in half. With large - 3 bytes before it, "nee" ends the
    // first piece and "dle" begins the next; a prefix of 103 covers 100 x and "nee". A limit of
    // 5003 shows three letters of the needle, while 5006 shows exactly all six.
    const struct {
        const char* what;
        std::string text;
        std::size_t prefixBytes;
        std::size_t limit;
        bool found;
    } cases[] = {
        { "empty", "", 0, 1 << 20, false },
        { "the needle alone", "needle", 0, 1 << 20, true },
        { "at the end of a small file", std::string(3000, 'x') + "needle", 0, 1 << 20, true },
        { "across the largest piece", std::string(large - 3, 'x') + "needle" + "yyy", 0, 1 << 20,
            true },
        { "half in the prefix", std::string(100, 'x') + "needle", 103, 1 << 20, true },
        { "past the limit", std::string(5000, 'x') + "needle", 0, 5003, false },
        { "just inside the limit", std::string(5000, 'x') + "needle", 0, 5006, true },
    };
    const ContentMatcher matcher("NEEDLE", { true, false }, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tree.path("file.txt");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened for reading.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string prefix(c.prefixBytes, '\0');
        // Reading the prefix also moves the descriptor forward, so the file continues where the
        // prefix ends. scanFile() needs both to find a match lying across that point.
        ASSERT_EQ(::read(fd, prefix.data(), prefix.size()), static_cast<ssize_t>(prefix.size()));
        EXPECT_EQ(matcher.scanFile(fd, prefix, c.limit), c.found);
        ::close(fd);
    }
}

TEST(TextFolding, FoldsCaseAndDiacritics)
{
    // Folding can change the length of a text: ß becomes two letters, and Ö loses a byte when it
    // becomes o.
    EXPECT_EQ(platform::TextFolding::fold("ÄÖÜ Straße ÉCOLE", { true, true }), "aou strasse ecole");
    EXPECT_EQ(platform::TextFolding::fold("ÄB", { true, false }), "äb");
    EXPECT_EQ(platform::TextFolding::fold("ÄB", { false, true }), "AB");
    // A decomposed accent (e + U+0301) folds like the composed one.
    EXPECT_EQ(platform::TextFolding::fold("e\xCC\x81", { false, true }), "e");
    // Bytes that are not UTF-8 pass through instead of being lost.
    EXPECT_EQ(platform::TextFolding::fold("A\xFF"
                                          "B",
                  { true, false }),
        "a\xFF"
        "b");
}

// Long ASCII runs are folded a block at a time: the same as code point by code point, wherever
// the other characters fall and wherever a piece of the text ends.
TEST(TextFolding, LongTextFoldsAsItsCodePointsDo)
{
    using platform::TextFolding::fold;
    using platform::TextFolding::foldChunk;
    using platform::TextFolding::nextCodePoint;
    for (const platform::FoldOptions options : { platform::FoldOptions { true, true },
             { true, false }, { false, true }, { false, false } }) {
        // Moves the inserted bytes through 80 positions, so they fall at different places relative
        // to the blocks.
        for (std::size_t at = 0; at < 80; ++at) {
            std::string text;
            for (std::size_t i = 0; i < 150; ++i)
                text.push_back(static_cast<char>('A' + (i * 7) % 58)); // letters, [\]^_` and such
            // Eight bytes that break up the ASCII run: multi-byte characters, a byte that is not
            // valid UTF-8 and the combining accent used in the test above.
            text.insert(at, "\xC3\x84\xE1\xBA\x9E\xFF\xCC\x81");
            std::string expected;
            for (std::size_t i = 0; i < text.size();) {
                // Gives the index just past the character at i. It must advance even on the
                // invalid byte, or this loop would not end.
                const std::size_t next = nextCodePoint(text, i);
                expected += fold(text.substr(i, next - i), options);
                i = next;
            }
            ASSERT_EQ(fold(text, options), expected) << at;
            // In two pieces split anywhere: an unfinished character waits for the next piece.
            for (std::size_t split : { at, at + 1, at + 33, std::size_t(64) }) {
                std::string out;
                // Returns how many input bytes were consumed, which may be fewer than were given.
                // A split at at + 1 falls after the first byte of a two-byte character, so that
                // byte has to be offered again.
                const std::size_t used
                    = foldChunk(std::string_view(text).substr(0, split), options, out, false);
                // Appends to the same output, starting from the first unconsumed byte; the final
                // true says that no more text follows, so nothing may be held back.
                foldChunk(std::string_view(text).substr(used), options, out, true);
                EXPECT_EQ(out, expected) << at << " split at " << split;
            }
        }
    }
}

} // namespace
