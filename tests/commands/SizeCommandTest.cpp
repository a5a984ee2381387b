/*
 * Checks how a typed file size becomes an amount and a unit, and how the command built from them
 * filters results, narrows a search's size range and describes itself. Words go through fileSize
 * into FileSizeArgs, create turns those into a command, and the command compares byte counts or
 * writes a byte range into shared hints. Parsing and filtering are tested as tables of named
 * cases, while the helpers, hints and creator keys have tests of their own. An amount is a whole
 * number plus a count of fraction digits, so 1.5 is held as 15 with 1, and the units step by 1000.
 */
#include "Dragnet/commands/SizeCommand.h"

#include "DateTestEnvironment.h"
#include "Dragnet/store/SearchResult.h"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>

using namespace trawler;

namespace {

std::vector<SentenceComponent> words(const QString& text)
{
    return SentenceComponent::parseWords(text);
}

SearchResult ofSize(uint64_t size)
{
    SearchResult result;
    result.path = "/d/file";
    result.size = size;
    return result;
}

// Spelled-out numbers are read in the locale's language.
class SizeTest : public ::testing::Test {
protected:
    datetest::FixedDateEnvironment env { "en_US" };
};

// An empty size means that the text must be refused. The consumed count then stays 0 and is not
// looked at, because the test returns before comparing it.
struct ParseCase {
    const char* name;
    const char* text;
    std::optional<FileSizeArgs> size;
    qsizetype consumed = 0;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// ParseCase. A failing case is then shown by its name instead of a dump of its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class SizeParser : public ::testing::TestWithParam<ParseCase> {
protected:
    datetest::FixedDateEnvironment env { "en_US" };
};

TEST_P(SizeParser, ReadsAnAmountAndAUnit)
{
    const ParseCase& c = GetParam();
    const auto parsed = SizeCommandCreator::fileSize(words(c.text));
    if (!c.size) {
        EXPECT_FALSE(parsed);
        return;
    }
    ASSERT_TRUE(parsed);
    // The pointer form of any_cast gives null when another type is stored, so a wrong type fails
    // the next assertion instead of throwing.
    const FileSizeArgs* size = std::any_cast<FileSizeArgs>(&parsed->value);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, *c.size);
    // The count tells where the size ends in the sentence: "10 MB today" must consume 2 words and
    // leave "today" unread, while "10mb" consumes 1.
    EXPECT_EQ(parsed->numberOfConsumedWords, c.consumed);
}

constexpr auto KB = SizeUnits::kilobytes;
constexpr auto MB = SizeUnits::megabytes;
constexpr auto GB = SizeUnits::gigabytes;

// The amount in bytes has to fit a signed 64-bit integer: 9 eb is 9 * 10^18 and passes, 10 eb is
// refused although an unsigned integer could hold it. Zero fits with any unit, so 0zb is read
// while 1zb is not. In a single word the digits and the letters are collected separately, which
// makes "m1b0" the amount 10 with the unit "mb". The case names become test names, so they must be
// unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SizeParser,
    testing::Values(ParseCase { "OneWord", "10mb", FileSizeArgs { 10, MB }, 1 },
        ParseCase { "TwoWords", "10 MB today", FileSizeArgs { 10, MB }, 2 },
        ParseCase { "SpelledOut", "ten mb", FileSizeArgs { 10, MB }, 2 },
        ParseCase { "SpelledOutHyphen", "twenty-one kilobytes", FileSizeArgs { 21, KB }, 2 },
        ParseCase { "SpelledOutWords", "one hundred twenty kb x", FileSizeArgs { 120, KB }, 4 },
        ParseCase { "TwentyOne", "twenty one mb", FileSizeArgs { 21, MB }, 3 },
        ParseCase { "OneHundredFive", "one hundred five mb", FileSizeArgs { 105, MB }, 4 },
        ParseCase { "OneHundredAndFive", "one hundred and five kb", FileSizeArgs { 105, KB }, 5 },
        ParseCase {
            "TwoThousand", "two thousand bytes", FileSizeArgs { 2000, SizeUnits::bytes }, 3 },
        ParseCase { "AHundred", "a hundred gb", FileSizeArgs { 100, GB }, 3 },
        ParseCase { "WordsThatMakeNoNumber", "one two mb", std::nullopt },
        ParseCase { "AWithoutMultiplier", "a mb", std::nullopt },
        ParseCase { "Decimal", "1.5gb", FileSizeArgs { 15, GB, 1 }, 1 },
        ParseCase { "DecimalTwoWords", "1.5 gb", FileSizeArgs { 15, GB, 1 }, 2 },
        ParseCase { "LeadingPoint", ".5kb", FileSizeArgs { 5, KB, 1 }, 1 },
        ParseCase { "DigitsAnywhere", "m1b0", FileSizeArgs { 10, MB }, 1 },
        ParseCase { "Bytes", "7 bytes", FileSizeArgs { 7, SizeUnits::bytes }, 2 },
        ParseCase { "B", "7b", FileSizeArgs { 7, SizeUnits::bytes }, 1 },
        ParseCase { "K", "7k", FileSizeArgs { 7, KB }, 1 },
        ParseCase { "Kilobyte", "7 kilobyte", FileSizeArgs { 7, KB }, 2 },
        ParseCase { "LargestThatFits", "9 eb", FileSizeArgs { 9, SizeUnits::exabyte }, 2 },
        ParseCase { "ZeroOfAHugeUnit", "0zb", FileSizeArgs { 0, SizeUnits::zettabyte }, 1 },
        ParseCase { "ByteIsNoUnit", "10 byte", std::nullopt },
        ParseCase { "NoUnit", "10", std::nullopt },
        ParseCase { "SpelledOutNoUnit", "ten apples", std::nullopt },
        ParseCase { "UnitAlone", "mb", std::nullopt },
        ParseCase { "PointBeforeUnit", "5.gb", std::nullopt },
        ParseCase { "TwoPoints", "1.5.2gb", std::nullopt },
        ParseCase { "FractionOfAByte", "1.5b", std::nullopt },
        ParseCase { "TooManyBytes", "10 eb", std::nullopt },
        ParseCase { "AnyZettabytes", "1zb", std::nullopt },
        ParseCase { "TooManyDigits", "99999999999999999999mb", std::nullopt },
        ParseCase { "Nothing", "", std::nullopt }),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST_F(SizeTest, DecimalPointOfTheLocale)
{
    // Takes over from the fixture's en_US environment until the test ends. It has to exist before
    // the text is parsed, since here the comma separates the fraction: "1,5" becomes 15 with 1
    // fraction digit.
    datetest::FixedDateEnvironment german("de_DE");
    const auto parsed = SizeCommandCreator::fileSize(words("1,5 gb"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(std::any_cast<FileSizeArgs>(parsed->value), (FileSizeArgs { 15, GB, 1 }));
}

TEST_F(SizeTest, AmountReaders)
{
    // This reader takes spelled-out numbers and hands back the words it did not use. Digits such
    // as "10" are refused here, as is an empty list.
    const auto spelled = SizeCommandCreator::makeNumberFromStrings({ "ten", "mb", "x" });
    ASSERT_TRUE(spelled);
    EXPECT_EQ(spelled->number, 10);
    EXPECT_EQ(spelled->remainingStrings, (QStringList { "mb", "x" }));
    EXPECT_FALSE(SizeCommandCreator::makeNumberFromStrings({ "10", "mb" }));
    EXPECT_FALSE(SizeCommandCreator::makeNumberFromStrings({}));

    // The point is dropped and the digits behind it are counted: "1.25gb" gives 125 with 2
    // fraction digits, to be read as 125 / 100. A word without digits is no amount.
    const auto split = SizeCommandCreator::splitNumberAndWord("1.25gb");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->value, 125);
    EXPECT_EQ(split->fractionDigits, 2);
    EXPECT_EQ(split->newWord, "gb");
    EXPECT_FALSE(SizeCommandCreator::splitNumberAndWord("gb"));

    // The lookup takes singular and plural names, except that "byte" alone is no unit. It is
    // case-sensitive, so text must be lower-cased before it gets here, or "10 MB" would not be
    // understood.
    EXPECT_EQ(SizeUnits::fromString("kilobyte"), SizeUnits::kilobytes);
    EXPECT_EQ(SizeUnits::fromString("yottabytes"), SizeUnits::yottabyte);
    EXPECT_FALSE(SizeUnits::fromString("byte"));
    EXPECT_FALSE(SizeUnits::fromString("MB"));
}

// The braces of a command hold the comparison, the unit, the amount and, if there are any, the
// number of fraction digits.
struct ApplyCase {
    const char* name;
    SizeCommand command;
    uint64_t size;
    bool passes;
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

class SizeFilter : public ::testing::TestWithParam<ApplyCase> { };

TEST_P(SizeFilter, ComparesTheByteCount)
{
    EXPECT_EQ(GetParam().command.commandImpApply(ofSize(GetParam().size)), GetParam().passes);
}

using T = SizeCommandType;
// The largest size a result can carry. It is still below one zettabyte, 10^21 bytes, so it shows
// whether comparisons with the huge units overflow.
constexpr uint64_t MaxSize = std::numeric_limits<uint64_t>::max();

// An equalTo command accepts a span of one unit with both ends left out: for 10 KB the sizes 10001
// to 10999 pass, 10000 and 11000 do not. The exact variant takes 10000 alone. Zero zettabytes
// therefore covers every size from 1 byte up to the 64-bit maximum. A negative amount must be
// compared as signed, so that an empty file still counts as larger than -1 KB. A
// default-constructed command lets its result through.
INSTANTIATE_TEST_SUITE_P(Cases, SizeFilter,
    testing::Values(ApplyCase { "AboutTheAmountItself", { T::equalTo, KB, 10 }, 10000, false },
        ApplyCase { "AboutJustAbove", { T::equalTo, KB, 10 }, 10001, true },
        ApplyCase { "AboutLastInside", { T::equalTo, KB, 10 }, 10999, true },
        ApplyCase { "AboutNextUnit", { T::equalTo, KB, 10 }, 11000, false },
        ApplyCase { "Exactly", { T::exactlyEqualTo, KB, 10 }, 10000, true },
        ApplyCase { "ExactlyOneMore", { T::exactlyEqualTo, KB, 10 }, 10001, false },
        ApplyCase {
            "BiggerThanNothingDropsEmpty", { T::greaterThan, SizeUnits::bytes, 0 }, 0, false },
        ApplyCase { "BiggerThanNothing", { T::greaterThan, SizeUnits::bytes, 0 }, 1, true },
        ApplyCase { "SmallerThanNothing", { T::smallerThan, SizeUnits::bytes, 0 }, 0, false },
        ApplyCase { "SmallerThan", { T::smallerThan, MB, 1 }, 999999, true },
        ApplyCase { "NotSmallerThanItself", { T::smallerThan, MB, 1 }, 1000000, false },
        // One and a half gigabytes, not fifteen.
        ApplyCase { "DecimalAmount", { T::greaterThan, GB, 15, 1 }, 1500000000, false },
        ApplyCase { "DecimalAmountAbove", { T::greaterThan, GB, 15, 1 }, 1500000001, true },
        ApplyCase { "NegativeKeepsAllLarger", { T::greaterThan, KB, -1 }, 0, true },
        ApplyCase { "NegativeKeepsNoneSmaller", { T::smallerThan, KB, -1 }, 0, false },
        // Amounts beyond 64 bits are compared without overflow.
        ApplyCase {
            "HugeSmallerThan", { T::smallerThan, SizeUnits::yottabyte, INT64_MAX }, MaxSize, true },
        ApplyCase { "HugeBiggerThan", { T::greaterThan, SizeUnits::zettabyte, 1 }, MaxSize, false },
        ApplyCase { "AboutZeroZettabytes", { T::equalTo, SizeUnits::zettabyte, 0 }, MaxSize, true },
        ApplyCase { "Incomplete", SizeCommand {}, 5, true }),
    [](const testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

// Applies the commands one after another to the same hints, so a later one sees the range left by
// the earlier ones. The function returns a value and therefore cannot use ASSERT_TRUE; the
// fallback of -1 to -1 avoids reading an empty optional and makes the caller's comparison fail as
// well.
ByteCountRange hintOf(std::initializer_list<SizeCommand> commands)
{
    QuerySearchArguments hints;
    for (const SizeCommand& command : commands)
        command.commandImpQuerySearchArguments(hints);
    EXPECT_TRUE(hints.fileSize);
    return hints.fileSize.value_or(ByteCountRange { -1, -1 });
}

TEST_F(SizeTest, HintsNarrowOrReplaceTheSizeRange)
{
    const SizeCommand over1mb(T::greaterThan, MB, 1);
    const SizeCommand under10mb(T::smallerThan, MB, 10);
    // Bounds from opposite sides are combined, and the result is the same in either order.
    EXPECT_EQ(hintOf({ over1mb, under10mb }), (ByteCountRange { 1000000, 10000000 }));
    EXPECT_EQ(hintOf({ under10mb, over1mb }), (ByteCountRange { 1000000, 10000000 }));
    // A smaller-than bound below the lower bound leaves the range as it was.
    EXPECT_EQ(hintOf({ over1mb, SizeCommand(T::smallerThan, KB, 5) }),
        (ByteCountRange { 1000000, INT64_MAX }));
    // An equalTo command replaces the range instead of intersecting it: 10 KB gives 10000 to 11000
    // although the earlier command asked for more than 1000000 bytes. The range starts at 10000, a
    // size that the filter itself rejects, so the hint is looser than the filter and cannot stand
    // in for it.
    EXPECT_EQ(
        hintOf({ over1mb, SizeCommand(T::equalTo, KB, 10) }), (ByteCountRange { 10000, 11000 }));
    EXPECT_EQ(
        hintOf({ SizeCommand(T::exactlyEqualTo, KB, 10) }), (ByteCountRange { 10000, 10001 }));
    // One unit above zero would be 10^21 bytes, which does not fit, so the upper end is capped at
    // INT64_MAX.
    EXPECT_EQ(hintOf({ SizeCommand(T::equalTo, SizeUnits::zettabyte, 0) }),
        (ByteCountRange { 0, INT64_MAX }));
    EXPECT_EQ(hintOf({ SizeCommand(T::greaterThan, GB, 15, 1) }),
        (ByteCountRange { 1500000000, INT64_MAX }));

    QuerySearchArguments untouched;
    // A command without type and unit must leave the hints exactly as they were, with no size
    // range set.
    SizeCommand().commandImpQuerySearchArguments(untouched);
    EXPECT_EQ(untouched, QuerySearchArguments {});
}

TEST_F(SizeTest, CreatorKeysAndExamples)
{
    const FileSizeArgs tenMb { 10, MB };
    const std::pair<const char*, const char*> keys[] = {
        { "filesBiggerThan", "larger than **10mb**" },
        { "filesSmallerThan", "smaller than **10mb**" },
        { "filesEqualTo", "size **10mb**" },
        { "filesExactlyEqualTo", "== **10mb**" },
    };
    for (const auto& [key, example] : keys) {
        // The key picks the comparison and the argument list supplies the size. An unknown key, an
        // empty list or a plain int in place of FileSizeArgs yields no command, as the checks
        // after the loop show.
        const auto made = SizeCommandCreator::create(key, { tenMb });
        ASSERT_TRUE(made) << key;
        EXPECT_EQ(made->commandExample(), example);
        EXPECT_FALSE(made->commandIsOnlyAFilter());
        EXPECT_TRUE(made->commandImpExtraSearchStrings().isEmpty());
    }
    EXPECT_FALSE(SizeCommandCreator::create("filesAbout", { tenMb }));
    EXPECT_FALSE(SizeCommandCreator::create("filesBiggerThan", {}));
    EXPECT_FALSE(SizeCommandCreator::create("filesBiggerThan", { 10 }));
    EXPECT_EQ(SizeCommandCreator::create("filesSmallerThan", { FileSizeArgs { 15, GB, 1 } })
                  ->commandExample(),
        "smaller than **1.5gb**");
    EXPECT_EQ(SizeCommand().commandExample(), "");
    // The argument is what gets converted, not the command's own amount: 7 in kilobytes is 7000,
    // and the 3 plays no part. A product that is too large ends at INT64_MAX, and a command
    // without a unit gives 0.
    EXPECT_EQ(SizeCommand(T::equalTo, KB, 3).toByteCount(7), 7000);
    EXPECT_EQ(SizeCommand(T::equalTo, SizeUnits::yottabyte, 3).toByteCount(7), INT64_MAX);
    EXPECT_EQ(SizeCommand().toByteCount(7), 0);
}

} // namespace
