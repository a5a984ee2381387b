/*
 * Tests how the recogniser gets its parsers and command creators and how single variables are read
 * from words. Code plugged into CommandRegistry is process-wide state, so the tests provide it
 * first, build a LangaugeParse afterwards and look the keys up there; the Registry fixture resets
 * it after each of its tests. The number tests run tables of IntegerCase through integerVariable,
 * which reads one word, and SpellOutNumber, which reads a whole phrase. Both depend on ICU's
 * default locale being English.
 */
#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/CaseSensitive.h"
#include "Dragnet/language/LangaugeParse.h"
#include "Dragnet/language/ShowAllFiles.h"
#include "Dragnet/language/SpellOutNumber.h"

#include <atomic>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <unicode/locid.h>

using namespace trawler;

namespace {

class Registry : public testing::Test {
protected:
    // Runs after a failed assertion too. A parser left behind for "~uti" would break the test that
    // expects that key to match nothing.
    void TearDown() override { CommandRegistry::resetForTesting(); }
};

TEST_F(Registry, NewRecogniserHasEveryKey)
{
    const LangaugeParse parse;
    // Both totals change whenever a key is added or removed; the names below are only samples.
    EXPECT_EQ(parse.variableParsers.size(), 14);
    EXPECT_EQ(parse.commandMapper.size(), 42);
    for (const char* key : { "~file size", "~string", "~integer", "~regexVariable" })
        EXPECT_TRUE(parse.variableParsers.contains(key)) << key;
    for (const char* key :
        { "rememberedShallow", "spotlightContent", "spotlightMetadata", "beforeMonth", "regex" })
        EXPECT_TRUE(parse.commandMapper.contains(key)) << key;
}

TEST_F(Registry, KeysWithoutCodeMatchNothing)
{
    // A key without code still has an entry that can be called: the parser gives no value and the
    // creator a null pointer. showAllFiles, which has code, is the contrast.
    const LangaugeParse parse;
    const auto words = SentenceComponent::parseWords("image");
    EXPECT_FALSE(parse.variableParsers["~uti"](words));
    EXPECT_EQ(parse.commandMapper["inside"]("inside", {}), nullptr);
    EXPECT_NE(parse.commandMapper["showAllFiles"]("showAllFiles", {}), nullptr);
}

TEST_F(Registry, PluggedCodeReachesNewRecognisers)
{
    const uint64_t before = CommandRegistry::generation();
    // The parser returns the lowered text, so "Image" coming back as "image" proves that this code
    // ran. front() needs at least one word.
    EXPECT_TRUE(CommandRegistry::provideVariableParser("~uti", [](auto w) {
        return std::optional(VariableParserResult { w.front().textLowered, 1 });
    }));
    EXPECT_TRUE(CommandRegistry::provideCommandCreator(
        "inside", [](const QString&, const std::vector<std::any>&) {
            return std::make_shared<ShowAllFiles>();
        }));
    // Only growth is asked for, so the check doesn't depend on how far one registration moves the
    // counter.
    EXPECT_GT(CommandRegistry::generation(), before);
    const LangaugeParse parse;
    const auto words = SentenceComponent::parseWords("Image");
    const auto parsed = parse.variableParsers["~uti"](words);
    ASSERT_TRUE(parsed);
    // any_cast wants the exact type stored and throws for another, so the parser has to put in a
    // QString.
    EXPECT_EQ(std::any_cast<QString>(parsed->value), "image");
    EXPECT_NE(parse.commandMapper["inside"]("inside", {}), nullptr);
}

TEST_F(Registry, RefusesUnknownAndBuiltInKeys)
{
    // Both are usable functions, so the refusals below come from the keys alone.
    auto parser
        = [](std::span<const SentenceComponent>) { return std::optional<VariableParserResult>(); };
    auto creator = [](const QString&, const std::vector<std::any>&) {
        return std::shared_ptr<CommandImplementation>();
    };
    EXPECT_FALSE(CommandRegistry::provideVariableParser("~nonsense", parser));
    EXPECT_FALSE(CommandRegistry::provideVariableParser("~string", parser));
    EXPECT_FALSE(CommandRegistry::provideVariableParser("~integer", parser));
    EXPECT_FALSE(CommandRegistry::provideCommandCreator("nonsense", creator));
    EXPECT_FALSE(CommandRegistry::provideCommandCreator("caseSensitive", creator));
    // The key is one that can be provided, as the test before shows; here the empty function is
    // the reason for the refusal.
    EXPECT_FALSE(CommandRegistry::provideVariableParser("~uti", nullptr));
}

TEST_F(Registry, DateCreatorsAreMergedAndWinOverTableEntries)
{
    CommandRegistry::provideDateCreators([] {
        CommandCreatorTable t;
        t.insert("year", [](const QString&, const std::vector<std::any>&) {
            return std::make_shared<CaseSensitive>();
        });
        // A date table naming a key of the other table replaces that key's creator.
        t.insert("label", [](const QString&, const std::vector<std::any>&) {
            return std::make_shared<CaseSensitive>();
        });
        return t;
    });
    const LangaugeParse parse;
    // year and label are both keys already, so they are replaced and the total stays at 42.
    EXPECT_EQ(parse.commandMapper.size(), 42);
    // CaseSensitive serves as a marker: the cast succeeds only if the creator provided above made
    // the command.
    EXPECT_TRUE(std::dynamic_pointer_cast<CaseSensitive>(parse.commandMapper["year"]("year", {})));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<CaseSensitive>(parse.commandMapper["label"]("label", {})));
}

TEST(WordlessCommands, CreatorsAndFlags)
{
    // A wordless command ignores the name and the arguments it is given, even ones it has no use
    // for.
    const auto all = ShowAllFilesCreator::create("anything", { 1, QString("x") });
    const auto cs = CaseSensitiveCreator::create("caseSensitive", {});
    ASSERT_TRUE(all && cs);
    EXPECT_EQ(all->commandExample(), "show all files");
    EXPECT_EQ(cs->commandExample(), "case sensitive");
    EXPECT_FALSE(all->commandIsOnlyAFilter());
    EXPECT_FALSE(all->commandStopsWordBasedSearches());
    EXPECT_TRUE(cs->commandIsOnlyAFilter());
    EXPECT_TRUE(all->commandImpExtraSearchStrings().isEmpty());
    QuerySearchArguments hints;
    all->commandImpQuerySearchArguments(hints);
    // The hints start at their defaults and must still equal them, so the command adds nothing to
    // the query.
    EXPECT_EQ(hints, QuerySearchArguments {});
    EXPECT_EQ(all->debugDescription(), QString());
}

TEST(StringVariable, TakesTheFirstWordWhole)
{
    EXPECT_FALSE(stringVariable({}));
    // The quotes hold two words together as one component, and the colon becomes a flag on it, not
    // a word of its own. One consumed word therefore covers all of "My Docs".
    const auto words = SentenceComponent::parseWords("\"My Docs\": other");
    const auto r = stringVariable(words);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->numberOfConsumedWords, 1);
    // The value is the whole component and not just its text, which keeps the quote and colon
    // flags for later use.
    const auto word = std::any_cast<SentenceComponent>(r->value);
    EXPECT_EQ(word, words[0]);
    EXPECT_TRUE(word.wasInQuotes);
    EXPECT_TRUE(word.isJustBeforeAColon);
}

// An empty value means that the text must be refused.
struct IntegerCase {
    const char* name;
    const char* text;
    std::optional<int64_t> value;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name; }

class IntegerVariable : public testing::TestWithParam<IntegerCase> {
protected:
    // Spelled-out numbers are read by the rules of a locale, so the machine's own setting must not
    // decide the result. SpelledOutNumber inherits this and runs it for its own suite.
    static void SetUpTestSuite()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
};

// A fixture of its own, because GoogleTest ties a table to a fixture's name and would otherwise
// run it through both tests.
class SpelledOutNumber : public IntegerVariable { };

TEST_P(IntegerVariable, ReadsDecimalOrSpelledOutNumbers)
{
    const IntegerCase& c = GetParam();
    const auto words = SentenceComponent::parseWords(QString::fromUtf8(c.text));
    const auto r = integerVariable(words);
    // Asserted, so that c.value is read below only when it holds something.
    ASSERT_EQ(r.has_value(), c.value.has_value());
    if (r) {
        EXPECT_EQ(std::any_cast<int64_t>(r->value), *c.value);
        EXPECT_EQ(r->numberOfConsumedWords, 1);
    }
}

// The whole word has to be a number, so "fivex" and "10mb" are refused. Only the first word is
// read: "twenty one" gives 20, while "Twenty-One" is a single word and gives 21.
// 9223372036854775808 is one above the largest int64_t and is refused, not wrapped round.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerVariable,
    testing::Values(IntegerCase { "Plain", "42", 42 }, IntegerCase { "Plus", "+7", 7 },
        IntegerCase { "Minus", "-3", -3 }, IntegerCase { "LeadingZeros", "007", 7 },
        IntegerCase { "Zero", "0", 0 }, IntegerCase { "Max", "9223372036854775807", INT64_MAX },
        IntegerCase { "Min", "-9223372036854775808", INT64_MIN },
        IntegerCase { "TooBig", "9223372036854775808", std::nullopt },
        IntegerCase { "Five", "five", 5 }, IntegerCase { "TwentyOne", "Twenty-One", 21 },
        IntegerCase { "FirstWordOnly", "twenty one", 20 },
        IntegerCase { "Apple", "apple", std::nullopt },
        IntegerCase { "PartlyNumber", "fivex", std::nullopt },
        IntegerCase { "SignOnly", "-", std::nullopt },
        IntegerCase { "DigitsThenLetters", "10mb", std::nullopt },
        IntegerCase { "NoWords", "", std::nullopt }),
    [](const testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

// The words of a spelled-out number give its value; the rules' lenient reading of the whole
// phrase does not ("twenty one" would be 2001, "one two" 102).
TEST_P(SpelledOutNumber, ReadsTheValueOfItsWords)
{
    const IntegerCase& c = GetParam();
    EXPECT_EQ(SpellOutNumber::parse(QString::fromUtf8(c.text)), c.value);
}

// "twenty one thousand five" is (20 + 1) * 1000 + 5 = 21005. Multipliers may only fall, so "one
// thousand one million" is refused, and a unit fits after twenty but not after ten. "a" counts as
// one only at the start and before a multiplier, and "and" needs a number on both sides. A single
// word that doesn't fit refuses the whole phrase.
INSTANTIATE_TEST_SUITE_P(Cases, SpelledOutNumber,
    testing::Values(IntegerCase { "TwentyOne", "twenty one", 21 },
        IntegerCase { "TwentyDashOne", "twenty-one", 21 },
        IntegerCase { "OneHundredFive", "one hundred five", 105 },
        IntegerCase { "OneHundredAndFive", "one hundred and five", 105 },
        IntegerCase { "OneHundredTwentyOne", "One Hundred Twenty One", 121 },
        IntegerCase { "TwoThousand", "two thousand", 2000 },
        IntegerCase { "TwentyOneThousandFive", "twenty one thousand five", 21005 },
        IntegerCase { "TwoMillionThreeThousand", "two million three thousand", 2003000 },
        IntegerCase { "NineteenHundred", "nineteen hundred", 1900 },
        IntegerCase { "AHundred", "a hundred", 100 },
        IntegerCase { "AThousandAndOne", "a thousand and one", 1001 },
        IntegerCase { "Zero", "zero", 0 }, IntegerCase { "OneTwo", "one two", std::nullopt },
        IntegerCase { "TwentyTwenty", "twenty twenty", std::nullopt },
        IntegerCase { "TenFive", "ten five", std::nullopt },
        IntegerCase { "ZeroFive", "zero five", std::nullopt },
        IntegerCase { "HundredAlone", "hundred", std::nullopt },
        IntegerCase { "AAlone", "a", std::nullopt },
        IntegerCase { "AAfterANumber", "five a hundred", std::nullopt },
        IntegerCase { "HundredHundred", "one hundred hundred", std::nullopt },
        IntegerCase { "GrowingMultipliers", "one thousand one million", std::nullopt },
        IntegerCase { "LeadingAnd", "and five", std::nullopt },
        IntegerCase { "TrailingAnd", "five and", std::nullopt },
        IntegerCase { "NotANumber", "apple", std::nullopt },
        IntegerCase { "NumberThenWord", "five apples", std::nullopt },
        IntegerCase { "Blank", " ", std::nullopt }),
    [](const testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

TEST(IntegerVariableThreads, WorksFromSeveralThreadsAtOnce)
{
    UErrorCode status = U_ZERO_ERROR;
    // The default locale belongs to the whole process, so it is set before any thread starts.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each thread has its own words and shares only the counter, so trouble would come
            // from state behind integerVariable.
            const auto words = SentenceComponent::parseWords("seventeen");
            for (int i = 0; i < 50; ++i) {
                const auto r = integerVariable(words);
                // Wrong readings are counted here and checked once on the main thread, out of 4 *
                // 50 = 200.
                if (!r || std::any_cast<int64_t>(r->value) != 17)
                    ++wrong;
            }
        });
    }
    // Joined before the counter is read; destroying a std::thread that is still joinable would end
    // the program.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
