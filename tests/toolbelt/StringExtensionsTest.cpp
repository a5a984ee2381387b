/*
 * Checks text functions that work on characters as a reader sees them, meaning grapheme clusters,
 * and not on bytes, UTF-16 units or scalars. Most run on both UTF-8 and UTF-16 text, and offsets
 * are counted in the units of the text given. Counting, cutting and affix matching rest on the
 * same character boundaries, so one test compares those with ICU's own segmentation. Affixes match
 * by canonical equivalence, so composed and decomposed spellings are equal. Conversions and
 * locale-dependent sorting are covered as well.
 */
#include "Toolbelt/StringExtensions.h"
#include "Toolbelt/CharacterSet.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <unicode/ubrk.h>

using namespace toolbelt;
using namespace std::string_view_literals;

namespace {

const char* const eAcute = "\u00e9"; // one scalar
const char* const eCombining = "e\u0301"; // e + combining acute: one character

} // namespace

TEST(StringExtensions, CountsCharactersNotUnits)
{
    EXPECT_EQ(characterCount(""sv), 0u);
    EXPECT_EQ(characterCount("abc"sv), 3u);
    EXPECT_EQ(characterCount("a\r\nb"sv), 3u); // CR LF is one character
    EXPECT_EQ(characterCount(std::string("caf") + eCombining), 4u);
    EXPECT_EQ(characterCount("\U0001F1E9\U0001F1EA"sv), 1u); // a flag: two scalars
    EXPECT_EQ(characterCount(u"cafe\u0301"), 4u);
    EXPECT_EQ(characterIndices("ab"sv), (std::vector<std::size_t> { 0, 1 }));
    EXPECT_TRUE(characterIndices(""sv).empty());
    // The accented letter takes 3 bytes, 1 for the e and 2 for the mark, so y starts at 1 + 3 = 4.
    EXPECT_EQ(characterIndices(std::string("x") + eCombining + "y"),
        (std::vector<std::size_t> { 0, 1, 4 }));
}

namespace {

// Every character boundary of the text by ICU's segmentation of the whole text (UTF-16 offsets).
std::vector<std::size_t> referenceIndices(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "",
        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    std::vector<std::size_t> indices;
    for (int32_t at = ubrk_first(iterator); at != UBRK_DONE && at < text.size();
         at = ubrk_next(iterator))
        indices.push_back(std::size_t(at));
    // The iterator is a plain C handle and has to be closed by hand.
    ubrk_close(iterator);
    return indices;
}

} // namespace

// The walk takes shortcuts between scalars that always stand alone; it must still agree with a
// full segmentation wherever marks, joiners, flags, Hangul, prepended signs or line ends meet.
TEST(StringExtensions, CharacterBoundariesAgreeWithFullSegmentation)
{
    // Flags pair up from the left: in the third text, a is at 0, two indicators form a flag at 1,
    // the third is left alone at 5 and é follows at 7, because each indicator takes two UTF-16
    // units.
    const char16_t* const texts[] = { u"caf\u00e9 cre\u0300me", u"\u00e9\u0301\u0302x",
        u"a\U0001F1E9\U0001F1EA\U0001F1EB\u00e9", u"\U0001F468\u200D\U0001F469\u200D\U0001F467!",
        u"\u00e9\u200D\u00e9", u"\u1100\u1161\u11A8\uAC00\u11A8x", u"\u0600\u0661\u00e9",
        u"x\u0600", u"\u0915\u093F\u0937\u094D\u0924\u093E", u"\u00e9\r\n\u00e9\r\u0301",
        u"\u00e9\u00a9\uFE0F\u00e9", u"\u00e9\u0007\u0301", u"\U0001F44D\U0001F3FD\u00e9",
        u"\u00e9\U0001F1E6" };
    for (const char16_t* raw : texts) {
        const QString text = QString::fromUtf16(raw);
        const auto expected = referenceIndices(text);
        EXPECT_EQ(characterIndices(QStringView(text)), expected) << text.toStdString();
        EXPECT_EQ(characterCount(QStringView(text)), expected.size()) << text.toStdString();
        // The same boundaries in UTF-8 offsets.
        const std::string utf8 = text.toStdString();
        std::vector<std::size_t> expected8;
        for (std::size_t index : expected)
            expected8.push_back(std::size_t(text.left(qsizetype(index)).toUtf8().size()));
        EXPECT_EQ(characterIndices(utf8), expected8) << utf8;
        // Walking backwards meets the same characters.
        if (expected.size() > 1) {
            // Dropping the last character as a suffix must leave exactly the text before it. Texts
            // of a single character are passed over.
            const std::size_t lastStart = expected.back();
            EXPECT_EQ(dropSuffix(QStringView(text), QStringView(text).sliced(qsizetype(lastStart)))
                          .size(),
                qsizetype(lastStart))
                << text.toStdString();
        }
    }
}

TEST(StringExtensions, BrokenTextIsWalkedWithoutHarm)
{
    // A cut-off sequence counts as one character, and so does each byte that cannot start one; the
    // valid é after the two bad bytes is still recognised.
    EXPECT_EQ(characterCount("a\xC3"sv), 2u);
    EXPECT_EQ(characterCount("\xFF\xFE\xC3\xA9"sv), 3u);
    const char16_t lone[] = { u'a', 0xD800, u'\u0301', u'b', 0 };
    // The mark joins the lone surrogate before it, so four units make three characters. The
    // closing zero ends the view and is not counted.
    EXPECT_EQ(characterCount(QStringView(lone)), 3u);
    EXPECT_EQ(dropPrefix("\xFF"
                         "abc"sv,
                  "\xFF"sv),
        "abc");
}

TEST(StringExtensions, SubstringFromDropsLeadingCharacters)
{
    EXPECT_EQ(substring("abc", 1), "bc");
    EXPECT_EQ(substring("abc", 0), "abc");
    // Counts outside the text are clamped: a negative one drops nothing, and one past the end
    // leaves an empty string.
    EXPECT_EQ(substring("abc", -2), "abc");
    EXPECT_EQ(substring("abc", 3), "");
    EXPECT_EQ(substring("abc", 5), "");
    const std::string accented = std::string(eCombining) + "x";
    EXPECT_EQ(substring(accented, 1), "x");
    EXPECT_EQ(substring("\r\nz", 1), "z");
    EXPECT_EQ(substring(u"e\u0301x", 1), u"x");
}

// One text and one affix, tried at both ends. The two results are independent, so an affix found
// at one end leaves the other result equal to the text.
struct AffixCase {
    const char* name;
    std::string text;
    std::string affix;
    std::string withoutPrefix;
    std::string withoutSuffix;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name in place of the raw
// bytes of the struct.
void PrintTo(const AffixCase& c, std::ostream* os) { *os << c.name; }

class Affixes : public testing::TestWithParam<AffixCase> { };

TEST_P(Affixes, DropPrefixAndSuffixCharacterWise)
{
    const AffixCase& c = GetParam();
    EXPECT_EQ(dropPrefix(c.text, c.affix), c.withoutPrefix);
    EXPECT_EQ(dropSuffix(c.text, c.affix), c.withoutSuffix);
    // The UTF-16 overloads return views, so the strings are held in named variables that outlive
    // the calls.
    const QString text = QString::fromStdString(c.text), affix = QString::fromStdString(c.affix);
    EXPECT_EQ(dropPrefix(text, affix).toString().toStdString(), c.withoutPrefix);
    EXPECT_EQ(dropSuffix(text, affix).toString().toStdString(), c.withoutSuffix);
}

// The first field becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(StringExtensions, Affixes,
    testing::Values(AffixCase { "volumes", "/Volumes/Data", "/Volumes/", "Data", "/Volumes/Data" },
        AffixCase { "notThere", "Data", "/Volumes/", "Data", "Data" },
        AffixCase { "extension", "file.txt", ".txt", "file.txt", "file" },
        AffixCase { "empty", "abc", "", "abc", "abc" }, AffixCase { "whole", "abc", "abc", "", "" },
        AffixCase { "longer", "ab", "abc", "ab", "ab" },
        AffixCase { "nonAsciiRest", "/Volumes/Donn\u00e9es", "/Volumes/", "Donn\u00e9es",
            "/Volumes/Donn\u00e9es" },
        // "e" is not a prefix of "é" written as e + combining accent: that is one character.
        AffixCase { "combiningAfter", std::string(eCombining) + "x", "e",
            std::string(eCombining) + "x", std::string(eCombining) + "x" },
        // Canonically equivalent spellings match, and the matched characters are dropped.
        AffixCase { "composedVsDecomposed", std::string("caf") + eCombining,
            std::string("caf") + eAcute, "", "" },
        AffixCase { "decomposedAffix", std::string(eAcute) + "t" + eAcute, eCombining, "t\u00e9",
            "\u00e9t" },
        AffixCase { "kelvinSign", "\u212Aelvin", "K", "elvin", "\u212Aelvin" },
        AffixCase { "crLfIsOneCharacter", "a\r\nb", "a\r", "a\r\nb", "a\r\nb" },
        AffixCase { "lfEndsCrLf", "x\r\n", "\n", "x\r\n", "x\r\n" }),
    [](const testing::TestParamInfo<AffixCase>& info) { return std::string(info.param.name); });

TEST(StringExtensions, PrefixTestsAgreeWithDrops)
{
    // An empty affix matches any text, even an empty one, which fits the drops leaving the text
    // unchanged.
    EXPECT_TRUE(hasPrefix("abc"sv, ""sv));
    EXPECT_TRUE(hasSuffix(""sv, ""sv));
    EXPECT_FALSE(hasPrefix(""sv, "a"sv));
    // ï as one scalar matches i followed by a combining diaeresis.
    EXPECT_TRUE(hasSuffix(u"na\u00efve", u"i\u0308ve"));
    EXPECT_FALSE(
        hasSuffix(u"nai\u0308ve", u"\u0308ve")); // a lone mark is not a character of the text
}

TEST(StringExtensions, ReplaceRangeWithRepeatedCharacter)
{
    // The end offset is exclusive: 1 to 4 covers b, c and d, giving three stars. Equal offsets
    // cover nothing.
    EXPECT_EQ(replaceRangeWithRepeatedCharacter("abcdef", 1, 4, "*"), "a***ef");
    EXPECT_EQ(replaceRangeWithRepeatedCharacter("abcdef", 2, 2, "*"), "abcdef");
    // Offsets are those of the characters: x (0), e+accent (1), y (4).
    const std::string text = std::string("x") + eCombining + "y";
    // The range spans 3 bytes but one character, so one bullet is written.
    EXPECT_EQ(replaceRangeWithRepeatedCharacter(text, 1, 4, "\u2022"), "x\u2022y");
    EXPECT_EQ(replaceRangeWithRepeatedCharacter(QStringView(u"abcdef"), 0, 2, QStringView(u"-")),
        QString("--cdef"));
}

TEST(StringExtensions, TupleOfInt8sToString)
{
    const char apfs[16] = { 'a', 'p', 'f', 's' };
    // The text ends at the first zero byte; the rest of the array is zero-filled by the
    // initialiser.
    EXPECT_EQ(TupleOfInt8sToString(apfs), "apfs");
    const char leadingNul[16] = {};
    EXPECT_EQ(TupleOfInt8sToString(leadingNul), std::nullopt);
    const char highByte[6] = { 'a', 'b', char(0xC3), char(0xA9), 'c', 0 };
    // Reading also stops at the first byte outside ASCII, so the c after it is lost too.
    EXPECT_EQ(TupleOfInt8sToString(highByte), "ab");
    const char full[16]
        = { 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p' };
    // A completely filled array has no terminator, so the length of the array must bound the read.
    EXPECT_EQ(TupleOfInt8sToString(full), "abcdefghijklmnop");
    EXPECT_EQ(TupleOfInt8sToString(std::span<const char>()), std::nullopt);
}

TEST(StringExtensions, Utf8Conversions)
{
    EXPECT_EQ(UTF8PtrToString("caf\xC3\xA9"), "caf\u00e9");
    // Malformed input gives no value instead of a text with replacement characters. In the other
    // direction, a lone surrogate has no UTF-8 form and is refused as well.
    EXPECT_EQ(UTF8PtrToString("bad\xC3"), std::nullopt);
    EXPECT_EQ(UTF8PtrToString(nullptr), std::nullopt);
    EXPECT_EQ(utf8Data(QStringView(u"\u00e9")), QByteArray("\xC3\xA9"));
    const char16_t loneSurrogate[] = { u'a', 0xD800, 0 };
    EXPECT_EQ(utf8Data(QStringView(loneSurrogate)), std::nullopt);
}

TEST(StringExtensions, LocalizedSortFollowsTheLocale)
{
    // A default-constructed QLocale takes the current default, which is restored at the end
    // because it applies to the whole process.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(localizedSort(QStringList { "b", "a", "C" }), (QStringList { "a", "b", "C" }));
    EXPECT_EQ(localizedSort(std::vector<std::string> { "b", "\u00e4", "a", "C" }),
        (std::vector<std::string> { "a", "\u00e4", "b", "C" }));
    // The C locale has no ordering of its own: the root collation, not code-unit order.
    QLocale::setDefault(QLocale::c());
    // Code-unit order would put C before a, and é after f.
    EXPECT_EQ(localizedSort(QStringList { "b", "C", "a", "\u00e9", "f" }),
        (QStringList { "a", "b", "C", "\u00e9", "f" }));
    EXPECT_EQ(localizedSort(std::vector<std::string> { "b", "C", "a" }),
        (std::vector<std::string> { "a", "b", "C" }));
    QLocale::setDefault(saved);
}

TEST(CharacterSet, ContainsEveryScalarOfACharacter)
{
    const auto whitespace = CharacterSet::whitespaces();
    EXPECT_TRUE(whitespace.contains(" "sv));
    EXPECT_FALSE(whitespace.contains("a"sv));
    EXPECT_FALSE(whitespace.contains("\n"sv));
    EXPECT_TRUE(CharacterSet::whitespacesAndNewlines().contains(QStringView(u"\n")));
    // The letter set includes combining marks, so a decomposed letter passes with both of its
    // scalars.
    EXPECT_TRUE(CharacterSet::letters().contains(std::string_view(eCombining)));
    // The mark is missing from this set, and one scalar outside is enough to refuse the character.
    EXPECT_FALSE(CharacterSet("e").contains(std::string_view(eCombining)));
    EXPECT_TRUE(CharacterSet("e\u0301").contains(std::string_view(eCombining)));
}
