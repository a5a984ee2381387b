// Character ranges in texts: a letter with its marks, a flag or an emoji with its modifier
// counts once.
#include "Dragnet/results/StringRanges.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <limits>

using namespace trawler;

namespace {

// Four UTF-16 units but three characters: the first "é" is "e" plus a combining mark, the last is
// a single unit. Counting units instead would put "t" at 2 rather than 1.
const QString accented = QStringLiteral("e\u0301t\u00e9"); // "été", the first letter decomposed
// One flag is two code points, four UTF-16 units. In characters the first flag is 0, " and " takes
// 1 to 5, and the second flag is 6.
const QString flags = QStringLiteral("\U0001F1E9\U0001F1EA and \U0001F1EB\U0001F1F7"); // DE, FR
// The hand and its skin tone form character 0 and the space is 1, so "hi" starts at 2.
const QString waving = QStringLiteral("\U0001F44B\U0001F3FD hi"); // waving hand, skin tone

} // namespace

// A match has to start and end on character boundaries, and an empty search text finds nothing,
// not even in an empty text.
TEST(StringRanges, FirstOccurrenceInCharacters)
{
    // Ranges are { first character, number of characters }. For "étés" and "tés" the decomposed
    // "é" is 0, so the match starts at 1 and has length 3, although "t" is at UTF-16 index 2.
    const std::tuple<QString, QString, std::optional<CharacterRange>> cases[] = {
        { "hello", "ll", CharacterRange { 2, 2 } },
        { "hello", "lo", CharacterRange { 3, 2 } },
        { "hello", "hello", CharacterRange { 0, 5 } },
        { "hello", "x", std::nullopt },
        { "hello", "", std::nullopt },
        { "", "a", std::nullopt },
        { "", "", std::nullopt },
        { "Hello", "h", std::nullopt },
        { accented + "s", QStringLiteral("t\u00e9s"), CharacterRange { 1, 3 } },
        { accented, QStringLiteral("\u00e9"), CharacterRange { 0, 1 } }, // canonically equal
        { accented, QStringLiteral("e"), std::nullopt }, // ends inside "é"
        { QStringLiteral("caf\u00e9"), QStringLiteral("e"), std::nullopt },
        { flags, QStringLiteral("\U0001F1EB\U0001F1F7"), CharacterRange { 6, 1 } },
        { flags, QStringLiteral("\U0001F1EA"), std::nullopt }, // half a flag
        { waving, QStringLiteral("hi"), CharacterRange { 2, 2 } },
        { waving, QStringLiteral("\U0001F44B"), std::nullopt },
        { QStringLiteral("a\r\nb"), QStringLiteral("\n"), std::nullopt },
        { QStringLiteral("a\r\nb"), QStringLiteral("\r\nb"), CharacterRange { 1, 2 } },
    };
    for (const auto& [text, searched, expected] : cases)
        EXPECT_EQ(nsrange(text, searched), expected)
            << text.toStdString() << " / " << searched.toStdString();
}

TEST(StringRanges, SubstringsCountCharacters)
{
    // Cutting after one UTF-16 unit would give a bare "e" and leave the accent at the head of the
    // rest.
    EXPECT_EQ(substringTo(accented, 1), QStringLiteral("e\u0301"));
    EXPECT_EQ(substringFrom(accented, 1), QStringLiteral("t\u00e9"));
    EXPECT_EQ(substringTo(waving, 1), QStringLiteral("\U0001F44B\U0001F3FD"));
    EXPECT_EQ(substringWithRange(flags, { 6, 1 }), QStringLiteral("\U0001F1EB\U0001F1F7"));
    EXPECT_EQ(substringWithRange(QStringLiteral("hello"), { 3, 2 }), QStringLiteral("lo"));
    EXPECT_EQ(substringWithRange(QStringLiteral("hello"), { 1, 0 }), QString());

    const QString text = QStringLiteral("hello");
    EXPECT_EQ(substringFrom(text, 0), text);
    EXPECT_EQ(substringTo(text, 5), text);
    EXPECT_EQ(substringFrom(text, 5), QString());
    EXPECT_EQ(substringTo(text, 0), QString());
    // Qt compares a null and an empty QString as equal, so these checks accept either as the
    // result.
    for (const QString& empty : { QString(), QStringLiteral("") }) {
        EXPECT_EQ(substringFrom(empty, 0), QString());
        EXPECT_EQ(substringTo(empty, 0), QString());
        EXPECT_EQ(substringWithRange(empty, { 0, 0 }), QString());
    }
}

TEST(StringRanges, ArgumentsOutsideTheTextAreCutToIt)
{
    constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();
    const QString text = QStringLiteral("hello");
    EXPECT_EQ(substringFrom(text, -3), text);
    EXPECT_EQ(substringFrom(text, 99), QString());
    EXPECT_EQ(substringTo(text, -1), QString());
    EXPECT_EQ(substringTo(text, 99), text);
    // A negative start moves to 0 and the length stays 3, giving "hel". Keeping the end at -2 + 3
    // = 1 would give just "h".
    EXPECT_EQ(substringWithRange(text, { -2, 3 }), QStringLiteral("hel"));
    EXPECT_EQ(substringWithRange(text, { 3, 99 }), QStringLiteral("lo"));
    EXPECT_EQ(substringWithRange(text, { 9, 1 }), QString());
    // Here start plus length exceeds the largest qsizetype, so the length has to be limited to the
    // 3 characters left without forming that sum.
    EXPECT_EQ(substringWithRange(text, { 2, huge }), QStringLiteral("llo"));
    EXPECT_EQ(substringWithRange(text, { huge, huge }), QString());
    // A negative length counts as nothing; it does not reach back before the start.
    EXPECT_EQ(substringWithRange(text, { 1, -4 }), QString());
}
