/*
 * Calls the creators of date commands by key, with loosely typed arguments, and checks the span of
 * the command each one makes or that it makes none. A table of cases covers the calendar spans:
 * each row sets the clock, looks up its key, puts the kind before its own arguments and compares
 * the range with midnights worked out by ICU. The tests after the table cover what does not fit a
 * row: spans that end at the present moment, named spans, other locales and the change to summer
 * time. Expected ranges include their start and exclude their end.
 */
#include "Dragnet/commands/DateCommandCreator.h"

#include "DateTestEnvironment.h"
#include "Dragnet/language/CommandRegistry.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace trawler;

namespace {

using Args = std::vector<std::any>;

// A calendar day with months counted from 1. It holds no time or zone; the test turns it into
// midnight in Berlin when it compares.
struct Day {
    int year;
    int month;
    int day;
};

// One creator call at a fixed present moment (12:00 in Berlin) and the span it must make, or
// none.
struct SpanCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Day today;
    const char* key;
    // The type held by each value matters as much as the number: a month is an int, and a QString
    // in its place makes no command.
    Args argsAfterKind;
    // The second day is the first one no longer in the span. An empty value means that the creator
    // must return null.
    std::optional<std::pair<Day, Day>> span;
};

// googletest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

constexpr DateCommandWhat Modified = DateCommandWhat::modificationDate;

// Lets a row write its two days as plain braces, which could not be deduced inside the optional
// pair.
std::optional<std::pair<Day, Day>> from(Day start, Day end) { return std::pair { start, end }; }

class DateSpans : public ::testing::TestWithParam<SpanCase> {
protected:
    datetest::FixedDateEnvironment env;
};

TEST_P(DateSpans, MakeTheExpectedRange)
{
    const SpanCase& c = GetParam();
    // The hour is left at its default of 12:00, so a range that began at the present moment
    // instead of at midnight would not match.
    env.at(c.today.year, c.today.month, c.today.day);
    // The creators expect the kind first, and the row's own arguments follow in order.
    Args args { Modified };
    args.insert(args.end(), c.argsAfterKind.begin(), c.argsAfterKind.end());
    const CommandCreatorTable creators = DateCommandCreator::allCreators();
    // Ends the test on an unknown key, before the next line calls what the lookup returns.
    ASSERT_TRUE(creators.contains(c.key));
    const auto made = creators.value(c.key)(c.key, args);
    // Rows without a span are done here, since there is no command to look into.
    if (!c.span) {
        EXPECT_FALSE(made);
        return;
    }
    ASSERT_TRUE(made);
    const auto* command = dynamic_cast<DateCommand*>(made.get());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->what, Modified);
    ASSERT_TRUE(command->when);
    EXPECT_EQ(command->when->when, WhenType::dateRange);
    const auto [start, end] = *c.span;
    // Both ends are compared as moments. For "month" with 3, asked in May 2019, they are 1 March
    // and 1 April at midnight in Berlin, or 23:00 UTC on 28 February and 22:00 UTC on 31 March,
    // because summer time begins in between.
    EXPECT_EQ(command->when->dateRange,
        (DateRange {
            env.date(start.year, start.month, start.day), env.date(end.year, end.month, end.day) }))
        << command->debugDescription().toStdString();
    // The creator was called directly and not by the query parser, so no parts of a query are
    // attached.
    EXPECT_TRUE(command->commandConsumedParts().empty());
}

const Day May15 { 2019, 5, 15 }; // a Wednesday
// The excluded end of the "after" spans asked on 15 May, which keeps the whole of that day inside.
const Day Tomorrow { 2019, 5, 16 };
// The start of the "before" spans. It is midnight in Berlin, so in seconds it is -3600 and not 0.
const Day Epoch { 1970, 1, 1 };

// The day as the date detector gives it: midnight in Berlin.
DateCommandWhen foundDay(int year, int month, int day)
{
    // Uses the static helper because the table's rows are built outside any test, where there is
    // no fixture to ask.
    const int64_t midnight
        = datetest::FixedDateEnvironment::secondsIn("Europe/Berlin", year, month, day);
    return { WhenType::specificDay, QDateTime::fromSecsSinceEpoch(midnight, Qt::UTC), {} };
}

// A month without a year means its latest start not after today, so in May 2019 month 11 is
// November 2018, and "monthToMonth" with 11 and 2 runs on to 1 March 2019. The closing month or
// year is normally included, as in "yearToYear" with 2015 and 2017, which ends on 1 January 2018;
// "monthYearToYear" instead stops at the start of its closing year. An "after" year that has not
// ended makes no command, since nothing up to today could follow it. Last week, asked on Wednesday
// 15 May, is Sunday 5 May up to Sunday 12 May.
INSTANTIATE_TEST_SUITE_P(Keys, DateSpans,
    testing::Values(SpanCase { "MonthEarlierThisYear", May15, "month", { 3 },
                        from({ 2019, 3, 1 }, { 2019, 4, 1 }) },
        SpanCase {
            "MonthNowRunsToItsEnd", May15, "month", { 5 }, from({ 2019, 5, 1 }, { 2019, 6, 1 }) },
        // Asked in May, December is last December, one month long.
        SpanCase { "MonthAheadIsLastYears", May15, "month", { 12 },
            from({ 2018, 12, 1 }, { 2019, 1, 1 }) },
        SpanCase { "DecemberInDecember", { 2019, 12, 10 }, "month", { 12 },
            from({ 2019, 12, 1 }, { 2020, 1, 1 }) },
        SpanCase { "MonthToMonthOverNewYear", May15, "monthToMonth", { 11, 2 },
            from({ 2018, 11, 1 }, { 2019, 3, 1 }) },
        SpanCase { "MonthToMonthAllAhead", May15, "monthToMonth", { 6, 8 },
            from({ 2018, 6, 1 }, { 2018, 9, 1 }) },
        SpanCase { "MonthToMonthIntoTheFuture", May15, "monthToMonth", { 3, 7 },
            from({ 2019, 3, 1 }, { 2019, 8, 1 }) },
        SpanCase {
            "MonthYear", May15, "monthYear", { 3, 2018 }, from({ 2018, 3, 1 }, { 2018, 4, 1 }) },
        SpanCase { "MonthYearDecember", May15, "monthYear", { 12, 2018 },
            from({ 2018, 12, 1 }, { 2019, 1, 1 }) },
        // A year the user typed stays as typed, even ahead.
        SpanCase { "MonthYearAhead", May15, "monthYear", { 12, 2019 },
            from({ 2019, 12, 1 }, { 2020, 1, 1 }) },
        // From the first of the first month, like the other month keys.
        SpanCase { "MonthYearToMonth", May15, "monthYearToMonth", { 11, 2018, 2 },
            from({ 2018, 11, 1 }, { 2019, 3, 1 }) },
        SpanCase { "MonthToMonthYear", May15, "monthToMonthYear", { 3, 5, 2018 },
            from({ 2018, 3, 1 }, { 2018, 6, 1 }) },
        SpanCase { "MonthToMonthYearOverNewYear", May15, "monthToMonthYear", { 11, 2, 2019 },
            from({ 2018, 11, 1 }, { 2019, 3, 1 }) },
        SpanCase { "MonthYearToMonthYear", May15, "monthYearToMonthYear", { 3, 2018, 5, 2019 },
            from({ 2018, 3, 1 }, { 2019, 6, 1 }) },
        SpanCase { "MonthYearToMonthYearReversed", May15, "monthYearToMonthYear",
            { 3, 2019, 5, 2018 }, std::nullopt },
        SpanCase { "MonthYearToYear", May15, "monthYearToYear", { 3, 2015, 2017 },
            from({ 2015, 3, 1 }, { 2017, 1, 1 }) },
        SpanCase { "YearMonthToMonth", May15, "yearMonthToMonth", { 2018, 3, 5 },
            from({ 2018, 3, 1 }, { 2018, 6, 1 }) },
        SpanCase { "YearMonthToMonthOverNewYear", May15, "yearMonthToMonth", { 2018, 11, 2 },
            from({ 2018, 11, 1 }, { 2019, 3, 1 }) },
        SpanCase { "MonthDayToMonth", May15, "monthDayToMonth", { 3, 10, 4 },
            from({ 2019, 3, 10 }, { 2019, 5, 1 }) },
        SpanCase { "YearToYear", May15, "yearToYear", { 2015, 2017 },
            from({ 2015, 1, 1 }, { 2018, 1, 1 }) },
        SpanCase { "Year", May15, "year", { 2017 }, from({ 2017, 1, 1 }, { 2018, 1, 1 }) },
        SpanCase { "ThisYear", May15, "year", { 2019 }, from({ 2019, 1, 1 }, { 2020, 1, 1 }) },
        // "after" spans take in today.
        SpanCase { "AfterYear", May15, "afterYear", { 2000 }, from({ 2001, 1, 1 }, Tomorrow) },
        SpanCase { "AfterLastYear", May15, "afterYear", { 2018 }, from({ 2019, 1, 1 }, Tomorrow) },
        SpanCase { "AfterThisYear", May15, "afterYear", { 2019 }, std::nullopt },
        SpanCase { "AfterNextYear", May15, "afterYear", { 2020 }, std::nullopt },
        SpanCase { "AfterMonth", May15, "afterMonth", { 3 }, from({ 2019, 4, 1 }, Tomorrow) },
        SpanCase { "AfterDecember", May15, "afterMonth", { 12 }, from({ 2019, 1, 1 }, Tomorrow) },
        SpanCase { "AfterDate", May15, "afterDate", { foundDay(2018, 5, 1) },
            from({ 2018, 5, 1 }, Tomorrow) },
        SpanCase { "BeforeDate", May15, "beforeDate", { foundDay(2018, 5, 1) },
            from(Epoch, { 2018, 5, 1 }) },
        SpanCase { "BeforeYear", May15, "beforeYear", { 2000 }, from(Epoch, { 2000, 1, 1 }) },
        SpanCase { "BeforeMonth", May15, "beforeMonth", { 3 }, from(Epoch, { 2019, 3, 1 }) },
        SpanCase { "LastYear", May15, "lastTimeUnit", { CalendarUnit::year },
            from({ 2018, 1, 1 }, { 2019, 1, 1 }) },
        // Last month ends on the first of this month.
        SpanCase { "LastMonthAfterFebruary", { 2019, 3, 15 }, "lastTimeUnit",
            { CalendarUnit::month }, from({ 2019, 2, 1 }, { 2019, 3, 1 }) },
        SpanCase { "LastMonthInJanuary", { 2019, 1, 20 }, "lastTimeUnit", { CalendarUnit::month },
            from({ 2018, 12, 1 }, { 2019, 1, 1 }) },
        // Weeks start on the locale's first weekday (Sunday in the United States).
        SpanCase { "LastWeek", May15, "lastTimeUnit", { CalendarUnit::weekOfYear },
            from({ 2019, 5, 5 }, { 2019, 5, 12 }) },
        SpanCase { "LastWeekOverNewYear", { 2019, 1, 2 }, "lastTimeUnit",
            { CalendarUnit::weekOfYear }, from({ 2018, 12, 23 }, { 2018, 12, 30 }) },
        SpanCase { "LastDay", May15, "lastTimeUnit", { CalendarUnit::day }, std::nullopt },
        SpanCase { "ThisWeek", May15, "thisTimeUnit", { CalendarUnit::weekOfYear },
            from({ 2019, 5, 12 }, { 2019, 5, 19 }) },
        SpanCase { "ThisMonth", May15, "thisTimeUnit", { CalendarUnit::month },
            from({ 2019, 5, 1 }, { 2019, 6, 1 }) },
        SpanCase { "ThisYearUnit", May15, "thisTimeUnit", { CalendarUnit::year },
            from({ 2019, 1, 1 }, { 2020, 1, 1 }) },
        SpanCase { "ThisDay", May15, "thisTimeUnit", { CalendarUnit::day }, std::nullopt },
        // Arguments that do not fit make no command.
        SpanCase { "MonthAsText", May15, "month", { QString("march") }, std::nullopt },
        SpanCase { "MissingMonth", May15, "monthYear", { 3 }, std::nullopt },
        SpanCase { "MonthOutOfRange", May15, "month", { 13 }, std::nullopt },
        SpanCase { "DayOnlyWhen", May15, "afterDate",
            { DateCommandWhen { WhenType::today, {}, {} } }, std::nullopt },
        SpanCase { "NoArguments", May15, "yearToYear", {}, std::nullopt }),
    [](const testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

class DateCreatorsTest : public ::testing::Test {
protected:
    // The odd half hour matters to the spans that end at the present moment: they must keep the
    // time of day.
    void SetUp() override { env.at(2019, 5, 15, 14, 30); }

    // Returns null when the creator refuses the arguments, and also when it makes something other
    // than a date command. The key must be in the table, because the creator found is called
    // without a check.
    std::shared_ptr<DateCommand> make(const char* key, Args args)
    {
        const auto made = DateCommandCreator::allCreators().value(key)(key, args);
        return std::dynamic_pointer_cast<DateCommand>(made);
    }

    datetest::FixedDateEnvironment env;
};

TEST_F(DateCreatorsTest, TheTableHasTheTwentyTwoDateKeys)
{
    const CommandCreatorTable creators = DateCommandCreator::allCreators();
    // The count catches an entry added or dropped, and the loop below catches a registry key for
    // which the table has no creator.
    EXPECT_EQ(creators.size(), 22);
    for (const QString& key : CommandRegistry::dateCommandKeys())
        EXPECT_TRUE(creators.value(key)) << key.toStdString();
}

TEST_F(DateCreatorsTest, LastNUnitsEndNow)
{
    const int64_t now = env.now();
    // Needs a command that has a span, as it dereferences both without checking.
    const auto seconds
        = [&](const std::shared_ptr<DateCommand>& c) { return c->when->timeIntervalDateRange(); };
    // Two weeks are 2 * 7 * 86400 = 1209600 seconds. The count is passed as int64_t, unlike months
    // and years, which are int.
    EXPECT_EQ(seconds(make("lastNDateUnit", { Modified, int64_t(2), CalendarUnit::weekOfYear })),
        (SecondsRange { now - 1209600, now }));
    EXPECT_EQ(seconds(make("lastNDateUnit", { Modified, int64_t(3), CalendarUnit::day })),
        (SecondsRange { now - 259200, now }));
    // Months are stepped on the calendar to the same day and time of day. From 15 March to 15 May
    // is 61 days less the hour lost to summer time, so a fixed number of seconds per month would
    // miss it.
    EXPECT_EQ(seconds(make("lastNDateUnit", { Modified, int64_t(2), CalendarUnit::month })),
        (SecondsRange { env.seconds(2019, 3, 15, 14, 30), now }));
    EXPECT_EQ(seconds(make("lastNDateUnit", { Modified, int64_t(1), CalendarUnit::year })),
        (SecondsRange { env.seconds(2018, 5, 15, 14, 30), now }));
    // A negative count makes no command; it does not turn into a span in the future.
    EXPECT_FALSE(make("lastNDateUnit", { Modified, int64_t(-1), CalendarUnit::day }));
    // A count beyond the calendar's reach means all time, not an overflow.
    for (const CalendarUnit unit : { CalendarUnit::day, CalendarUnit::month, CalendarUnit::year }) {
        const auto all = make("lastNDateUnit", { Modified, INT64_MAX, unit });
        ASSERT_TRUE(all);
        // The bound is about 1900 years before 1970, so a start that had wrapped round to a later
        // date would fail here.
        EXPECT_LT(seconds(all).lowerBound, -60000000000);
    }
}

TEST_F(DateCreatorsTest, KindAndNamedSpansPassThrough)
{
    // All rows of the table use the modification date, so this checks that the kind given is the
    // one that reaches the command and its hint.
    const auto created = make("year", { DateCommandWhat(DateCommandWhat::creationDate), 2017 });
    ASSERT_TRUE(created);
    EXPECT_EQ(created->what, DateCommandWhat::creationDate);
    QuerySearchArguments hints;
    created->commandImpQuerySearchArguments(hints);
    EXPECT_EQ(hints.creationDate, (DateRange { env.date(2017, 1, 1), env.date(2018, 1, 1) }));
    EXPECT_FALSE(hints.modificationDate);

    const DateCommandWhen yesterday { WhenType::yesterday, {}, {} };
    const auto named = make("specificDateRange", { Modified, yesterday });
    ASSERT_TRUE(named);
    // The named span is kept as it is and not turned into fixed dates.
    EXPECT_EQ(named->when, yesterday);
    EXPECT_FALSE(make("specificDateRange", { Modified }));
    // Both values are present but in the wrong order, and the creator does not sort them out.
    EXPECT_FALSE(make("specificDateRange", { yesterday, Modified }));
    // A specific day with no day in it is refused, although the argument has the right type.
    EXPECT_FALSE(make("specificDateRange",
        { Modified, DateCommandWhen { WhenType::specificDay, std::nullopt, std::nullopt } }));
}

TEST_F(DateCreatorsTest, WeeksFollowTheLocalesFirstWeekday)
{
    // This environment has a clock of its own, so the day has to be set on it again.
    datetest::FixedDateEnvironment german("de_DE");
    german.at(2019, 5, 15);
    const auto week = make("thisTimeUnit", { Modified, CalendarUnit::weekOfYear });
    ASSERT_TRUE(week);
    // The German week runs from Monday 13 May to Monday 20 May, where the table's American row for
    // the same day starts on Sunday 12 May.
    EXPECT_EQ(
        week->when->dateRange, (DateRange { german.date(2019, 5, 13), german.date(2019, 5, 20) }));
}

TEST_F(DateCreatorsTest, SpansFollowDaylightSavingDays)
{
    // The week of the spring change in Berlin is one hour short, and still runs midnight to
    // midnight.
    env.at(2019, 3, 31, 12);
    // 31 March 2019 is a Sunday, so it is both the day of the change and the first day of the
    // American week.
    const auto week = make("thisTimeUnit", { Modified, CalendarUnit::weekOfYear });
    ASSERT_TRUE(week);
    EXPECT_EQ(week->when->dateRange, (DateRange { env.date(2019, 3, 31), env.date(2019, 4, 7) }));
    // The week has 601200 seconds. Adding 7 * 86400 to its start would end at 01:00 on 7 April, so
    // the end has to come from the calendar.
    EXPECT_EQ(env.seconds(2019, 4, 7) - env.seconds(2019, 3, 31), 7 * 86400 - 3600);
}

} // namespace
