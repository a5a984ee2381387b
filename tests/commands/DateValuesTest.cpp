/*
 * Checks the small parsers that read a date kind, year, day, month, unit, named span or written
 * date from the words of a query, and then the spans in seconds that such values stand for. Each
 * parser gets a list of words and returns nothing or a value with the number of words it used,
 * which tells the caller where to read on. Named spans hold no dates: they are worked out from the
 * clock and zone when asked, so the tests move the fake clock or swap the environment and ask
 * again.
 */
#include "DateTestEnvironment.h"
#include "Dragnet/commands/DateCommandWhat.h"
#include "Dragnet/commands/DateCommandWhen.h"

#include <gtest/gtest.h>
#include <vector>

using namespace trawler;

namespace {

std::vector<SentenceComponent> words(const QString& text)
{
    return SentenceComponent::parseWords(text);
}

// Gives an empty result both when the parser found nothing and when it returned a value of another
// type, so comparing with an empty optional does not tell the two apart.
template <class T> std::optional<T> valueOf(const std::optional<VariableParserResult>& result)
{
    if (!result)
        return std::nullopt;
    // The pointer form of any_cast returns null on a type mismatch, where the reference form would
    // throw.
    const T* value = std::any_cast<T>(&result->value);
    return value ? std::optional(*value) : std::nullopt;
}

class DateValuesTest : public ::testing::Test {
protected:
    void SetUp() override { env.at(2019, 5, 15, 14, 30); }
    datetest::FixedDateEnvironment env;
};

TEST_F(DateValuesTest, DateKindTakesItsWordOrNothing)
{
    auto created = DateCommandWhat::dateWhatVariable(words("created yesterday"));
    ASSERT_TRUE(created);
    EXPECT_EQ(valueOf<DateCommandWhat>(created), DateCommandWhat::creationDate);
    // One word is used, which leaves "yesterday" for the parser of the span.
    EXPECT_EQ(created->numberOfConsumedWords, 1);

    auto unnamed = DateCommandWhat::dateWhatVariable(words("yesterday"));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(valueOf<DateCommandWhat>(unnamed), DateCommandWhat::modificationDate);
    // The kind is a default here and no word stands for it, so "yesterday" must stay unread.
    EXPECT_EQ(unnamed->numberOfConsumedWords, 0);

    // The default needs a word to follow; with no words at all there is no kind.
    EXPECT_FALSE(DateCommandWhat::dateWhatVariable({}));

    for (const char* word : { "modified", "Changed", "EDITED" })
        EXPECT_EQ(DateCommandWhat::from(words(word)[0]), DateCommandWhat::modificationDate) << word;
    for (const char* word : { "created", "Made" })
        EXPECT_EQ(DateCommandWhat::from(words(word)[0]), DateCommandWhat::creationDate) << word;
    // The access date exists as a kind, but this word does not name it.
    EXPECT_EQ(DateCommandWhat::from(words("accessed")[0]), std::nullopt);
}

// One word is given to both number parsers. An empty field means that the parser must refuse the
// word.
struct BoundCase {
    const char* word;
    std::optional<int> year;
    std::optional<int> day;
};

TEST_F(DateValuesTest, YearsAndDaysAreDecimalIntegersWithinBounds)
{
    // Years run from 1970 to 2999 and days from 1 to 31, both ends included, so no word here is
    // both. A plus sign is accepted, but letters after the digits make the whole word fail: "12th"
    // is not read as 12.
    const BoundCase cases[] = {
        { "1969", {}, {} },
        { "1970", 1970, {} },
        { "2999", 2999, {} },
        { "3000", {}, {} },
        { "0", {}, {} },
        { "1", {}, 1 },
        { "31", {}, 31 },
        { "32", {}, {} },
        { "+7", {}, 7 },
        { "2019a", {}, {} },
        { "12th", {}, {} },
        { "twelve", {}, {} },
    };
    for (const BoundCase& c : cases) {
        const auto w = words(c.word);
        EXPECT_EQ(valueOf<int>(DateCommandWhen::yearVariable(w)), c.year) << c.word;
        EXPECT_EQ(valueOf<int>(DateCommandWhen::dayVariable(w)), c.day) << c.word;
    }
    EXPECT_FALSE(DateCommandWhen::yearVariable({}));
    // Only the year is used up, so "june" is left for the next parser.
    EXPECT_EQ(DateCommandWhen::yearVariable(words("2019 june"))->numberOfConsumedWords, 1);
}

TEST_F(DateValuesTest, MonthsAreNamesOfTheUsersLanguageFullOrShort)
{
    EXPECT_EQ(valueOf<int>(DateCommandWhen::monthVariable(words("March"))), 3);
    EXPECT_EQ(valueOf<int>(DateCommandWhen::monthVariable(words("mar"))), 3);
    EXPECT_EQ(valueOf<int>(DateCommandWhen::monthVariable(words("december"))), 12);
    EXPECT_FALSE(DateCommandWhen::monthVariable(words("märz")));
    EXPECT_FALSE(DateCommandWhen::monthVariable({}));

    // From here on the month names are German, so the same words give the opposite answers to
    // those above.
    datetest::FixedDateEnvironment german("de_DE");
    EXPECT_EQ(valueOf<int>(DateCommandWhen::monthVariable(words("märz"))), 3);
    EXPECT_FALSE(DateCommandWhen::monthVariable(words("march")));
}

TEST_F(DateValuesTest, UnitsAndNamedSpans)
{
    const std::pair<const char*, std::optional<CalendarUnit>> units[] = {
        { "day", CalendarUnit::day },
        { "days", CalendarUnit::day },
        { "week", CalendarUnit::weekOfYear },
        { "Weeks", CalendarUnit::weekOfYear },
        { "month", CalendarUnit::month },
        { "months", CalendarUnit::month },
        { "year", CalendarUnit::year },
        { "years", CalendarUnit::year },
        { "hour", std::nullopt },
        { "fortnight", std::nullopt },
    };
    for (const auto& [word, unit] : units)
        EXPECT_EQ(valueOf<CalendarUnit>(DateCommandWhen::timeUnitVariable(words(word))), unit)
            << word;

    // The last two words are refused although WhenType has values of those names; such values are
    // built in code, as in the span test further down.
    const std::pair<const char*, std::optional<WhenType>> names[] = {
        { "recent", WhenType::recent },
        { "today", WhenType::today },
        { "Yesterday", WhenType::yesterday },
        { "tomorrow", WhenType::tomorrow },
        { "now", std::nullopt },
        { "ever", std::nullopt },
    };
    for (const auto& [word, when] : names) {
        const auto value
            = valueOf<DateCommandWhen>(DateCommandWhen::fixedNamedTimeRangeVariable(words(word)));
        // Reduces the parsed value to its name, so that a refused word and an expected empty entry
        // compare as equal.
        EXPECT_EQ(value ? std::optional(value->when) : std::nullopt, when) << word;
        if (value) {
            EXPECT_FALSE(value->specificDay);
            EXPECT_FALSE(value->dateRange);
        }
    }
}

TEST_F(DateValuesTest, FormattedDateIsTheDayTheDetectorFinds)
{
    const auto found
        = valueOf<DateCommandWhen>(DateCommandWhen::formattedDateVariable(words("2018-05-01")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->when, WhenType::specificDay);
    ASSERT_TRUE(found->specificDay);
    EXPECT_EQ(*found->specificDay, env.date(2018, 5, 1));
    // The span is one day long and starts at the day found, at midnight in Berlin.
    EXPECT_EQ(found->timeIntervalDateRange(),
        (SecondsRange { env.seconds(2018, 5, 1), env.seconds(2018, 5, 1) + 86400 }));

    EXPECT_FALSE(DateCommandWhen::formattedDateVariable(words("reports")));
    EXPECT_FALSE(DateCommandWhen::formattedDateVariable({}));
}

TEST_F(DateValuesTest, NamedSpansAreDaysFromTheStartOfToday)
{
    const int64_t midnight = env.seconds(2019, 5, 15);
    const auto span = [](WhenType when) { return DateCommandWhen { when, {}, {} }; };
    // Any time of the day gives the same span.
    for (const int hour : { 0, 9, 23 }) {
        // Tries 00:00, 09:00 and 23:59, the first and last minute of the day among them, where a
        // wrong rounding to midnight would show.
        env.at(2019, 5, 15, hour, hour == 23 ? 59 : 0);
        EXPECT_EQ(span(WhenType::today).timeIntervalDateRange(),
            (SecondsRange { midnight, midnight + 86400 }))
            << hour;
    }
    const SecondsRange today = span(WhenType::today).timeIntervalDateRange();
    EXPECT_TRUE(today.contains(midnight));
    EXPECT_FALSE(today.contains(midnight + 86400));
    EXPECT_EQ(span(WhenType::yesterday).timeIntervalDateRange(),
        (SecondsRange { midnight - 86400, midnight }));
    EXPECT_EQ(span(WhenType::tomorrow).timeIntervalDateRange(),
        (SecondsRange { midnight + 86400, midnight + 172800 }));

    env.at(2019, 5, 15, 14, 30);
    const int64_t now = env.now();
    // These two spans look back from the present moment, 180 and 60 seconds, and do not start at
    // midnight.
    EXPECT_EQ(span(WhenType::recent).timeIntervalDateRange(), (SecondsRange { now - 180, now }));
    EXPECT_EQ(span(WhenType::now).timeIntervalDateRange(), (SecondsRange { now - 60, now }));
    // The end is excluded, so a stamp of exactly the present second is not recent.
    EXPECT_FALSE(span(WhenType::recent).timeIntervalDateRange().contains(now));
    // The span reaches back before 1970, so a file with a stamp of 0 is still inside its lower
    // bound.
    EXPECT_LT(span(WhenType::ever).timeIntervalDateRange().lowerBound, 0);

    const DateCommandWhen range { WhenType::dateRange, {},
        DateRange { env.date(2018, 1, 1), env.date(2018, 2, 1) } };
    EXPECT_EQ(range.timeIntervalDateRange(),
        (SecondsRange { env.seconds(2018, 1, 1), env.seconds(2018, 2, 1) }));
    // A value without the day or range its kind needs keeps nothing.
    EXPECT_EQ(span(WhenType::specificDay).timeIntervalDateRange(), (SecondsRange { now, now }));
}

TEST_F(DateValuesTest, TodayFollowsTheDateEnvironmentsZone)
{
    datetest::FixedDateEnvironment tokyo("en_US", "Asia/Tokyo");
    // At 01:00 on 15 May in Tokyo it is still 14 May in both Berlin and UTC, so a "today" taken
    // from either of those would start a day too early.
    tokyo.at(2019, 5, 15, 1, 0);
    EXPECT_EQ((DateCommandWhen { WhenType::today, {}, {} }).timeIntervalDateRange().lowerBound,
        tokyo.seconds(2019, 5, 15));
}

} // namespace
