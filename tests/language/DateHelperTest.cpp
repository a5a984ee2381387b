/*
 * Checks the date helper's month names, the date components built from the clock, their conversion
 * to a moment in the past, and the calendars that the environment makes. The fixture puts a fake
 * clock and a US English, Berlin environment in place; a test sets the wall time through at() and
 * then asks the code under test. Expected moments come from a separate ICU calendar, so an error
 * in the tested conversion cannot hide in the expectation. Because "now" is read at the time of a
 * call, the clock has to be set before components or calendars are made.
 */
#include "Dragnet/language/DateHelper.h"
#include "Dragnet/language/DateComponents.h"
#include "Dragnet/language/DateEnvironment.h"
#include "FakeClock.h"
#include "Platform/Services.h"

#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <unicode/gregocal.h>

using namespace trawler;

namespace {

// Only the clock is replaced; every other service stays as it is.
platform::Services servicesWith(std::shared_ptr<platform::Clock> clock)
{
    platform::Services replacement;
    replacement.clock = std::move(clock);
    return replacement;
}

const char* const zone = "Europe/Berlin";

// Seconds since 1970 of a wall-clock moment in `zone`, computed by ICU apart from the code
// under test.
double wallSeconds(int year, int month, int day, int hour = 0, int minute = 0)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(zone), status);
    // Clearing also sets the seconds and milliseconds to zero, which set() below leaves alone.
    calendar.clear();
    calendar.set(year, month - 1, day, hour, minute);
    const UDate date = calendar.getTime(status);
    EXPECT_TRUE(U_SUCCESS(status));
    return date / 1000.0;
}

QDateTime midnight(int year, int month, int day)
{
    // The result names the instant in UTC, not the local date: midnight of 25 December 2022 in
    // Berlin is 23:00 on the 24th.
    return QDateTime::fromMSecsSinceEpoch(qint64(wallSeconds(year, month, day) * 1000), Qt::UTC);
}

class DateHelperTest : public ::testing::Test {
protected:
    // Noon is the default so that a test that cares only about the day stays clear of both
    // midnights.
    void at(int year, int month, int day, int hour = 12, int minute = 0)
    {
        clock->setWallTime(wallSeconds(year, month, day, hour, minute));
    }

    // The order of these three members matters: `services` is built from `clock`, and they are
    // destroyed in reverse, so the environment and the services are undone while the clock still
    // exists.
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    platform::ScopedServices services { servicesWith(clock) };
    ScopedDateEnvironment environment { { "en_US", zone } };
};

} // namespace

TEST_F(DateHelperTest, MonthNamesAreLowerCasedInCalendarOrder)
{
    const DateHelper& english = DateHelper::shared();
    ASSERT_EQ(english.monthSymbols.size(), 12);
    ASSERT_EQ(english.shortMonthSymbols.size(), 12);
    EXPECT_EQ(english.monthSymbols.front(), "january");
    EXPECT_EQ(english.monthSymbols.back(), "december");
    EXPECT_EQ(english.shortMonthSymbols.front(), "jan");
    // The lookup takes long and short names alike, but compares them exactly with the lower-cased
    // lists. A caller therefore has to lower-case first: "march" gives 3 and "March" gives
    // nothing.
    EXPECT_EQ(english.monthNumber("march"), 3);
    EXPECT_EQ(english.monthNumber("sep"), 9);
    EXPECT_EQ(english.monthNumber("March"), std::nullopt);
    EXPECT_EQ(english.OneDay, 86400.0);

    // A helper built directly takes its names from the environment passed in, not from the English
    // one in force.
    const DateHelper german(DateEnvironment { "de_DE", zone });
    ASSERT_EQ(german.monthSymbols.size(), 12);
    EXPECT_EQ(german.monthSymbols[2], QString::fromUtf8("märz"));
    EXPECT_EQ(german.monthNumber(QString::fromUtf8("märz")), 3);
}

TEST_F(DateHelperTest, AScopedEnvironmentAnswersWithItsOwnNamesWhileItLives)
{
    {
        ScopedDateEnvironment french { { "fr_FR", zone } };
        // The helper is asked for anew on both sides of the scope, because shared() answers for
        // the environment in force at the call.
        EXPECT_EQ(DateHelper::shared().monthSymbols.front(), QString::fromUtf8("janvier"));
    }
    EXPECT_EQ(DateHelper::shared().monthSymbols.front(), "january");
}

TEST(DateHelperShared, IsMadeOnceAndIgnoresLaterLanguageChanges)
{
    // This test does without the fixture, so no scoped environment of its own is in force and the
    // process-wide helper answers.
    std::set<const DateHelper*> seen;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            const DateHelper* helper = &DateHelper::shared();
            // The lock guards only the set. shared() is called before it is taken, so the first
            // calls can really overlap.
            std::lock_guard lock(mutex);
            seen.insert(helper);
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(seen.size(), 1u);
    const DateHelper* first = *seen.begin();
    // The names are copied because `first` and `after` are expected to be the same object;
    // comparing its list with itself would prove nothing.
    const QStringList names = first->monthSymbols;

    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // The new default is chosen to differ from the names already held: German names switch to
    // English, others to German. A helper made again would therefore show other months.
    icu::Locale::setDefault(
        icu::Locale(first->monthSymbols.value(0) == "januar" ? "en_US" : "de_DE"), status);
    const DateHelper& after = DateHelper::shared();
    // The default locale belongs to the whole process, so it is put back before the checks.
    icu::Locale::setDefault(saved, status);
    EXPECT_EQ(&after, first);
    EXPECT_EQ(after.monthSymbols, names);
}

TEST_F(DateHelperTest, NowComponentsHoldTheSevenUnitsOfThePresentDay)
{
    at(2023, 12, 14, 23, 30); // a Thursday, late enough that UTC is still the 14th too
    const DateComponents now = DateComponents::nowComponents();
    EXPECT_EQ(now.day, 14);
    EXPECT_EQ(now.month, 12);
    EXPECT_EQ(now.year, 2023);
    // Weekdays count from Sunday as 1, so Thursday is 5. The 14th is the second Thursday of the
    // month, after the 7th. Weeks begin on Sunday in this locale and 1 January 2023 was one, so
    // day 348 falls in week 50.
    EXPECT_EQ(now.weekday, 5);
    EXPECT_EQ(now.weekdayOrdinal, 2);
    EXPECT_EQ(now.weekOfYear, 50);
    EXPECT_EQ(now.timeZone, QString(zone));
    EXPECT_FALSE(now.hour || now.minute || now.second || now.era);

    EXPECT_EQ(DateComponents::nowWithChanges(std::nullopt, std::nullopt, std::nullopt), now);
    // Only the fields given are replaced. 31 April is accepted as it stands, and the weekday
    // remains that of 14 December instead of being worked out again.
    const DateComponents changed = DateComponents::nowWithChanges(31, 4, std::nullopt);
    EXPECT_EQ(changed.day, 31);
    EXPECT_EQ(changed.month, 4);
    EXPECT_EQ(changed.year, 2023);
    EXPECT_EQ(changed.weekday, now.weekday);
}

TEST_F(DateHelperTest, ToDateWithYearInPastMovesFutureDatesBackOneYear)
{
    struct Case {
        const char* name;
        int nowMonth, nowDay, nowHour, nowMinute;
        std::optional<int> day, month, year;
        std::optional<QDateTime> expected;
    };
    // A date later than now moves back by one year and no further: March 2025 seen from June 2023
    // becomes March 2024, which is still ahead. One minute past midnight on the day itself, the
    // day's midnight is already past and stays. Day 31 of April rolls over to 1 May.
    const Case cases[] = {
        { "before the day", 12, 14, 12, 0, 25, 12, std::nullopt, midnight(2022, 12, 25) },
        { "after the day", 12, 26, 12, 0, 25, 12, std::nullopt, midnight(2023, 12, 25) },
        { "on the day", 12, 25, 0, 1, 25, 12, std::nullopt, midnight(2023, 12, 25) },
        { "two years ahead", 6, 1, 12, 0, 1, 3, 2025, midnight(2024, 3, 1) },
        { "day past the month's end", 6, 1, 12, 0, 31, 4, std::nullopt, midnight(2023, 5, 1) },
        { "in a year long past", 6, 1, 12, 0, 1, 1, 1999, midnight(1999, 1, 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at(2023, c.nowMonth, c.nowDay, c.nowHour, c.nowMinute);
        EXPECT_EQ(DateComponents::nowWithChanges(c.day, c.month, c.year).toDateWithYearInPast(),
            c.expected);
    }
}

TEST_F(DateHelperTest, ToDateWithYearInPastUsesTheComponentsTimeZoneAndNeedsAYear)
{
    at(2023, 6, 1);
    DateComponents tokyo = DateComponents::nowWithChanges(1, 1, 2020);
    // The components' own zone decides, not the Berlin environment: midnight of 1 January 2020 in
    // Tokyo is 15:00 UTC on the day before.
    tokyo.timeZone = QStringLiteral("Asia/Tokyo");
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone("Asia/Tokyo"), status);
    calendar.clear();
    calendar.set(2020, 0, 1);
    EXPECT_EQ(tokyo.toDateWithYearInPast(),
        QDateTime::fromMSecsSinceEpoch(qint64(calendar.getTime(status)), Qt::UTC));

    DateComponents yearless = DateComponents::nowComponents();
    yearless.year.reset();
    EXPECT_EQ(yearless.toDateWithYearInPast(), std::nullopt);
}

TEST_F(DateHelperTest, EachCalendarIsNewAndFollowsTheClockAndTheEnvironmentInForce)
{
    const auto zoneOf = [](const icu::Calendar& calendar) {
        icu::UnicodeString id;
        calendar.getTimeZone().getID(id);
        std::string text;
        // toUTF8String appends to `text` and returns a reference to it; the lambda's deduced
        // return type makes that a copy, so nothing dangles.
        return id.toUTF8String(text);
    };
    const auto timeOf = [](const icu::Calendar& calendar) {
        UErrorCode status = U_ZERO_ERROR;
        return calendar.getTime(status) / 1000.0;
    };
    at(2023, 6, 1);
    std::unique_ptr<icu::Calendar> first = DateEnvironment::current().makeCalendar();
    ASSERT_TRUE(first);
    EXPECT_EQ(timeOf(*first), wallSeconds(2023, 6, 1, 12));
    // What a caller does to its calendar is not seen by the next one.
    first->clear();
    first->set(1999, 0, 1);

    at(2024, 2, 29, 8);
    std::unique_ptr<icu::Calendar> second = DateEnvironment::current().makeCalendar();
    ASSERT_TRUE(second);
    // `first` is still alive here, so a different address proves that a separate calendar was
    // made.
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(timeOf(*second), wallSeconds(2024, 2, 29, 8));
    EXPECT_EQ(zoneOf(*second), zone);
    EXPECT_STREQ(second->getType(), "gregorian");
    {
        ScopedDateEnvironment other { { "th_TH@calendar=buddhist", "Asia/Tokyo" } };
        std::unique_ptr<icu::Calendar> there = DateEnvironment::current().makeCalendar();
        ASSERT_TRUE(there);
        EXPECT_EQ(zoneOf(*there), "Asia/Tokyo");
        EXPECT_STREQ(there->getType(), "buddhist");
        // Zone and calendar type change how the moment is read, not the moment itself, so the
        // Berlin wall time is still the right expectation.
        EXPECT_EQ(timeOf(*there), wallSeconds(2024, 2, 29, 8));
    }
    std::unique_ptr<icu::Calendar> back = DateEnvironment::current().makeCalendar();
    ASSERT_TRUE(back);
    EXPECT_EQ(zoneOf(*back), zone);
    EXPECT_STREQ(back->getType(), "gregorian");
    UErrorCode status = U_ZERO_ERROR;
    // The Buddhist calendar would count this year as 2567, so 2024 shows that the Gregorian one is
    // back.
    EXPECT_EQ(back->get(UCAL_YEAR, status), 2024);
}
