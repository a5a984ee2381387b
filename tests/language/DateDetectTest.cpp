/*
 * Checks which dates the detector reads out of plain numbers in a text, and in which order it
 * takes day, month and year under different locales. The tables go through one helper that fixes
 * the clock in June 2023 and the zone in New York, then compares the dates found with midnights
 * computed by ICU. The fixed clock matters because a text without a year gets the clock's year.
 * The clock and the date environment are scoped objects, so they have to live for as long as the
 * detector is being called.
 */
#include "Dragnet/language/DateDetector.h"
#include "Dragnet/language/DateEnvironment.h"
#include "FakeClock.h"
#include "Platform/Services.h"

#include <gtest/gtest.h>
#include <thread>
#include <unicode/gregocal.h>

namespace trawler {
void PrintTo(const DateFound& found, std::ostream* out)
{
    *out << found.date.toString(Qt::ISODate).toStdString();
}
} // namespace trawler

using namespace trawler;

namespace {

// Only the clock is replaced; every other service stays as it is.
platform::Services servicesWith(std::shared_ptr<platform::Clock> clock)
{
    platform::Services replacement;
    replacement.clock = std::move(clock);
    return replacement;
}

const char* const zone = "America/New_York";

// The month counts from 1 here; midnight() turns it into ICU's count from 0.
struct Day {
    int year, month, day;
};

QDateTime midnight(Day day)
{
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone and deletes it, so the pointer must not be freed here.
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(zone), status);
    // Without clearing, the calendar would keep the present time of day and the result would not
    // be a midnight.
    calendar.clear();
    calendar.set(day.year, day.month - 1, day.day);
    return QDateTime::fromMSecsSinceEpoch(qint64(calendar.getTime(status)), Qt::UTC);
}

struct Case {
    const char* text;
    // The dates are listed in the order in which they are found; an empty list means that the text
    // holds no date.
    std::vector<Day> expected;
};

// Runs every case with the clock in 2023 and the given locale.
void expectDates(const char* locale, const std::vector<Case>& cases)
{
    auto clock = std::make_shared<testsupport::FakeClock>(1686000000.0); // June 2023
    platform::ScopedServices services { servicesWith(clock) };
    ScopedDateEnvironment environment { { locale, zone } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(locale) + " \"" + c.text + "\"");
        std::vector<DateFound> expected;
        for (const Day& day : c.expected)
            expected.push_back({ midnight(day) });
        EXPECT_EQ(DateDetector::simpleDatesInString(QString::fromUtf8(c.text)), expected);
    }
}

const std::vector<Case> eitherLocale = {
    { "", {} }, { "abc", {} }, { "0/0/0", {} }, { "-5", {} },
    { "13/13/2018", {} }, // the second 13 becomes the month
    { "99/1/1", { { 2099, 1, 1 } } }, // two-digit years fall in this century
};

} // namespace

TEST(DateDetect, MonthFirstLocale)
{
    // A day that the month lacks gives no date instead of rolling over: "2/30/2020" finds nothing,
    // while "2/29/2020" is valid in a leap year. Six numbers in a row make two dates of three
    // numbers each, and a single number such as "25" makes none.
    std::vector<Case> cases = {
        { "12/25/2018", { { 2018, 12, 25 } } },
        { "5/3/18", { { 2018, 5, 3 } } },
        { "2018/12/25", { { 2018, 12, 25 } } },
        { "12/25", { { 2023, 12, 25 } } },
        { "1/2/17 3/4/18", { { 2017, 1, 2 }, { 2023, 4, 18 } } },
        { "2/30/2020", {} },
        { "2/29/2020", { { 2020, 2, 29 } } },
        { "12-25-2018", { { 2018, 12, 25 } } },
        { "1 2 5", { { 2005, 1, 2 } } },
        { "25", {} },
        { "2018/12/25 extra words", { { 2018, 12, 25 } } },
        { "1/2/3/4/5/6", { { 2003, 1, 2 }, { 2006, 4, 5 } } },
    };
    cases.insert(cases.end(), eitherLocale.begin(), eitherLocale.end());
    expectDates("en_US", cases);
}

TEST(DateDetect, DayFirstLocale)
{
    std::vector<Case> cases = {
        { "25/12/2018", { { 2018, 12, 25 } } },
        { "3/5/18", { { 2018, 5, 3 } } },
        { "2018 12 25", {} }, // 12 goes to the day, 25 to the month
        { "12/25", { { 2023, 12, 25 } } }, // 25 can only be the day
        { "3/5", { { 2023, 5, 3 } } },
        { "1/2/3/4/5/6", { { 2003, 2, 1 }, { 2006, 5, 4 } } },
    };
    cases.insert(cases.end(), eitherLocale.begin(), eitherLocale.end());
    expectDates("en_GB", cases);
    // A second day-first locale shows that the order does not belong to en_GB alone.
    expectDates("de_DE", { { "3/5/18", { { 2018, 5, 3 } } } });
}

TEST(DateDetect, LocaleWithOtherDigitsStillReadsLatinNumbers)
{
    // Arabic (Egypt) puts the day first and writes dates with Arabic-Indic digits.
    expectDates("ar_EG", { { "25/12/2018", { { 2018, 12, 25 } } } });
}

TEST(DateDetect, RunsOnSeveralThreadsAtOnce)
{
    // The clock and the environment are set on this thread before the others start, and the
    // workers must see both.
    auto clock = std::make_shared<testsupport::FakeClock>(1686000000.0);
    platform::ScopedServices services { servicesWith(clock) };
    ScopedDateEnvironment environment { { "en_US", zone } };
    const std::vector<DateFound> expected { { midnight({ 2018, 12, 25 }) } };
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (DateDetector::simpleDatesInString(QStringLiteral("12/25/2018")) != expected)
                    ++mismatches;
        });
    // The threads are joined before the counter is read and before the scoped clock and
    // environment end; destroying a thread that can still be joined would end the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
