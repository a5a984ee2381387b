/*
 * Pins down how styleQueryString turns a query's word lists into styled runs. One base run carries
 * the font over the whole text, and each recognised or unused command word then adds a coloured
 * run. foregroundColorAt reads the result at an offset, where later runs cover earlier ones.
 */
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/StyledQueryString.h"

#include <QFont>
#include <gtest/gtest.h>

using namespace trawler;

TEST(Highlight, Colours)
{
    EXPECT_EQ(StyledQueryString::recognisedCommandColor().red(), 65);
    EXPECT_EQ(StyledQueryString::recognisedCommandColor().green(), 104);
    EXPECT_EQ(StyledQueryString::recognisedCommandColor().blue(), 170);
    EXPECT_EQ(StyledQueryString::unrecognisedCommandColor().red(), 252);
    EXPECT_EQ(StyledQueryString::unrecognisedCommandColor().green(), 75);
    EXPECT_EQ(StyledQueryString::unrecognisedCommandColor().blue(), 71);
}

TEST(Highlight, PlainTextTakesTheStandardColourAndTheFont)
{
    const QFont font(QStringLiteral("Sans"), 13);
    const QueryContainer query(QStringLiteral("report final"), std::nullopt);
    const StyledQueryString styled = query.styleQueryString(font);
    EXPECT_EQ(styled.string, "report final");
    ASSERT_EQ(styled.runs.size(), 1u);
    // 6 + 1 + 5 = 12 units, so the single run spans the whole text, blank included.
    EXPECT_EQ(styled.runs.front().range, (TextRange { 0, 12 }));
    EXPECT_EQ(styled.runs.front().font, font);
    EXPECT_EQ(styled.runs.front().foregroundColor, std::nullopt);
}

TEST(Highlight, RecognisedWordsBlueUnrecognisedCommandWordsRed)
{
    const QFont font(QStringLiteral("Sans"), 13);
    // "qqq" is no template's word; the recognised word is set by hand so that the test does not
    // depend on the shipped templates.
    QueryContainer query(QStringLiteral("Ärger 😀: big qqq"), std::nullopt);
    const std::vector<SentenceComponent> words = SentenceComponent::parseWords(query.baseString);
    // Words 2 and 3 are indexed below; the colon makes no word of its own.
    ASSERT_EQ(words.size(), 4u);
    query.allRecoginsedParts = { words[2] };
    query.unusedCommandAreaWords = { words[2], words[3] }; // overlapping: the later run wins
    const StyledQueryString styled = query.styleQueryString(font);
    // One base run, one for the recognised word and two for the unused words make 4.
    ASSERT_EQ(styled.runs.size(), 4u);
    const qsizetype big = query.baseString.indexOf("big");
    const qsizetype qqq = query.baseString.indexOf("qqq");
    EXPECT_EQ(styled.runs[1].range.location, big); // UTF-16 offsets, past the emoji's two units
    EXPECT_EQ(styled.foregroundColorAt(0), std::nullopt);
    EXPECT_EQ(styled.foregroundColorAt(big), StyledQueryString::unrecognisedCommandColor());
    EXPECT_EQ(styled.foregroundColorAt(qqq), StyledQueryString::unrecognisedCommandColor());
    // With "big" no longer unused, its recognised run is the last one over it, so that colour
    // shows.
    query.unusedCommandAreaWords = { words[3] };
    const StyledQueryString second = query.styleQueryString(font);
    EXPECT_EQ(second.foregroundColorAt(big), StyledQueryString::recognisedCommandColor());
    // The blank just before the word stays uncoloured, so the run does not start early.
    EXPECT_EQ(second.foregroundColorAt(big - 1), std::nullopt);
}
