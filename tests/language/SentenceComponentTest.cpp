/*
 * Checks how parseWords cuts text into words, with one table row per input giving the expected
 * text, range and flags. Separate tests cover lower-casing, equality and turning word positions
 * into start-and-length ranges. Positions count UTF-16 units from the start of the whole text,
 * even when parsing begins further on.
 */
#include "Dragnet/language/SentenceComponent.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using trawler::SentenceComponent;
using trawler::TextRange;

namespace {

// One expected word: text as written, range and the four flags written as a string of letters
// (c = hasColon, a = isAfterAColon, j = isJustBeforeAColon, q = wasInQuotes).
struct Word {
    QString text;
    // Half-open, and wider than the text where marks were dropped: "my file" in quotes runs from 1
    // to 9, leaving out the opening quote at 0 but taking in the closing one at 8.
    qsizetype from;
    qsizetype to;
    const char* flags = "";
};

struct TokenCase {
    const char* name;
    QString text;
    std::vector<Word> words;
    // Counted in whole characters, unlike the ranges: an e with a combining accent is one
    // character but two units, so offset 2 in that case skips three units and yz is found at 4.
    qsizetype offset = 0;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

// The letters come in the fixed order c, a, j, q, so a table entry must say "jq", not "qj".
std::string flagsOf(const SentenceComponent& w)
{
    std::string f;
    if (w.hasColon)
        f += 'c';
    if (w.isAfterAColon)
        f += 'a';
    if (w.isJustBeforeAColon)
        f += 'j';
    if (w.wasInQuotes)
        f += 'q';
    return f;
}

class Tokenizer : public testing::TestWithParam<TokenCase> { };

TEST_P(Tokenizer, YieldsTheExpectedWords)
{
    const TokenCase& c = GetParam();
    // The sizes are asserted before the loop because it indexes both lists by the same number.
    const auto words = SentenceComponent::parseWords(c.text, c.offset);
    ASSERT_EQ(words.size(), c.words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(words[i].textOriginalCase, c.words[i].text);
        EXPECT_EQ(words[i].textLowered, c.words[i].text.toLower());
        EXPECT_EQ(words[i].position.lowerBound, c.words[i].from);
        EXPECT_EQ(words[i].position.upperBound, c.words[i].to);
        EXPECT_EQ(flagsOf(words[i]), c.words[i].flags);
    }
}

const QString dq = QStringLiteral("\"");

// A colon outside quotes is dropped from the text but leaves its mark: "b:c" becomes bc with
// hasColon, and a colon standing alone flags the words on both sides. Inside quotes it stays in
// the text and still flags the word. An unclosed quote runs to the end, so "it's a file" is one
// word.
INSTANTIATE_TEST_SUITE_P(Cases, Tokenizer,
    testing::Values(TokenCase { "Empty", "", {} }, TokenCase { "BlanksOnly", "   ", {} },
        TokenCase { "EmptyQuotes", dq + dq, {} }, TokenCase { "QuotedBlank", dq + " " + dq, {} },
        TokenCase { "TwoWords", "a b", { { "a", 0, 1 }, { "b", 2, 3 } } },
        TokenCase { "TrailingBlankInRange", "abc ", { { "abc", 0, 4 } } },
        TokenCase {
            "NameColon", "name: today", { { "name", 0, 5, "c" }, { "today", 6, 11, "a" } } },
        TokenCase { "LoneColon", "a : b", { { "a", 0, 1, "j" }, { "b", 4, 5, "a" } } },
        TokenCase { "ColonAttached", "x a: b",
            { { "x", 0, 1, "j" }, { "a", 2, 4, "c" }, { "b", 5, 6, "a" } } },
        TokenCase { "ColonInsideWord", "b:c", { { "bc", 0, 3, "c" } } },
        TokenCase { "QuotedThenColon", dq + "my file" + dq + " : x",
            { { "my file", 1, 9, "jq" }, { "x", 12, 13, "a" } } },
        TokenCase {
            "QuotedColon", dq + "a:b" + dq + " y", { { "a:b", 1, 5, "cq" }, { "y", 6, 7, "a" } } },
        TokenCase { "ApostropheOpensQuotes", "it's a file", { { "its a file", 0, 11, "q" } } },
        TokenCase { "QuoteInsideWord", "ab" + dq + "cd ef" + dq, { { "abcd ef", 0, 9, "q" } } },
        TokenCase { "TypographicQuotesAreLetters", QString::fromUtf8("\u2018a\u2019 \u201cb\u201d"),
            { { QString::fromUtf8("\u2018a\u2019"), 0, 3 },
                { QString::fromUtf8("\u201cb\u201d"), 4, 7 } } },
        TokenCase { "LeadingBlankInQuotes", dq + " ab" + dq, { { " ab", 2, 5, "q" } } },
        TokenCase { "UpperCaseKept", "RePort", { { "RePort", 0, 6 } } },
        TokenCase { "Offset", "ab cd", { { "cd", 3, 5 } }, 2 },
        TokenCase { "OffsetBeyondEnd", "ab", {}, 2 },
        TokenCase {
            "OffsetCountsCharacters", QString::fromUtf8("e\u0301x yz"), { { "yz", 4, 6 } }, 2 },
        TokenCase { "NewlineIsBlank", "a\nb", { { "a", 0, 1 }, { "b", 2, 3 } } },
        TokenCase { "NonBmpCountsUtf16", QString::fromUtf8("\U0001F600 ab"),
            { { QString::fromUtf8("\U0001F600"), 0, 2 }, { "ab", 3, 5 } } }),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(Tokenizer, LowerCasesWithoutLocale)
{
    const auto words = SentenceComponent::parseWords(QStringLiteral("IMG.JPG"));
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].textLowered, QStringLiteral("img.jpg"));
    EXPECT_EQ(words[0].textOriginalCase, QStringLiteral("IMG.JPG"));
}

// Only the original text and the position decide equality. The recogniser tests rely on this to
// tell two uses of the same word apart.
TEST(Tokenizer, EqualityIgnoresFlagsAndLoweredText)
{
    auto a = SentenceComponent::parseWords(QStringLiteral("Ab: x"));
    SentenceComponent b = a[0];
    b.hasColon = false;
    b.textLowered = QStringLiteral("zz");
    EXPECT_EQ(a[0], b);
    b.position.upperBound += 1;
    EXPECT_FALSE(a[0] == b);
    // The same text at another place is another word.
    auto twice = SentenceComponent::parseWords(QStringLiteral("a a"));
    EXPECT_FALSE(twice[0] == twice[1]);
}

// The second number is a length: yz covers 4 to 6 and gives 4, 2. The emoji takes two units, so
// the first word is 3 long.
TEST(PartLocationsToRanges, GivesUtf16RangesInOrder)
{
    EXPECT_TRUE(trawler::partLocationsToRanges({}, QString()).empty());
    const QString text = QString::fromUtf8("\U0001F600x yz");
    const auto words = SentenceComponent::parseWords(text);
    const auto ranges = trawler::partLocationsToRanges(words, text.toLower());
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], (TextRange { 0, 3 }));
    EXPECT_EQ(ranges[1], (TextRange { 4, 2 }));
}

} // namespace
