// The date texts of the result lists: day words around today, the current year left out.
#include "Dragnet/language/DateEnvironment.h"
#include "Dragnet/results/QWCDateFormatter.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "QtPrinters.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <unicode/datefmt.h>

using namespace trawler;

namespace {

// The times the tests build, the texts ICU gives to compare with and the fixture's date
// environment share this zone, so the expectations do not depend on the zone of the machine.
constexpr const char* zone = "Europe/Berlin";

// Seconds since 1970 of a wall-clock time in the test's zone.
double at(int year, int month, int day, int hour, int minute)
{
    // Berlin is one hour ahead of UTC in mid-March, so 00:02 on March 15 is 23:02 UTC on March 14.
    // A day split made in UTC would therefore show up as a failure.
    return double(
        QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone(QByteArray(zone)))
            .toSecsSinceEpoch());
}

// The texts of ICU's own formatter for the same locale and zone, to compare with.
QString icuText(double seconds, icu::DateFormat::EStyle date, icu::DateFormat::EStyle time)
{
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(date, time, icu::Locale("en_US")));
    // The formatter takes ownership of the zone object, so it is not deleted here. Without this
    // call it would use ICU's default zone.
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(zone));
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970, the tests count seconds.
    formatter->format(seconds * 1000.0, text);
    // The buffer need not end in a null character, so the length goes along. QString copies the
    // characters, which lets the result outlive the local text.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The expected time is taken from ICU and not written out, because the space before AM or PM
// differs between ICU releases.
QString shortTime(double seconds)
{
    return icuText(seconds, icu::DateFormat::kNone, icu::DateFormat::kShort);
}

class DateFormatterTest : public ::testing::Test {
protected:
    // Two minutes past midnight tells calendar days from 24-hour spans: 23:59 on March 14 is three
    // minutes ago and still yesterday, while 00:00 that day is more than 24 hours ago and
    // yesterday too.
    std::shared_ptr<testsupport::FakeClock> clock
        = std::make_shared<testsupport::FakeClock>(at(2024, 3, 15, 0, 2));
    platform::ScopedServices scoped { testsupport::fakeServices(
        clock, std::make_shared<testsupport::FakeMainQueue>(clock)) };
    ScopedDateEnvironment english { { "en_US", zone } };
};

} // namespace

TEST_F(DateFormatterTest, DayWordsForTheThreeDaysAroundToday)
{
    const QWCDateFormatter formatter(
        DateFormatterStyle::mediumStyle, DateFormatterStyle::shortStyle);
    const std::pair<double, const char*> cases[] = {
        { at(2024, 3, 15, 0, 0), "Today at " },
        { at(2024, 3, 15, 23, 59), "Today at " },
        { at(2024, 3, 14, 0, 0), "Yesterday at " },
        { at(2024, 3, 14, 23, 59), "Yesterday at " },
        { at(2024, 3, 16, 0, 5), "Tomorrow at " },
        { at(2024, 3, 16, 23, 59), "Tomorrow at " },
    };
    for (const auto& [seconds, words] : cases)
        EXPECT_EQ(formatter.dateToString(seconds), QLatin1String(words) + shortTime(seconds))
            << words;
    // The last minute before yesterday and the first minute after tomorrow fall back to a plain
    // date.
    EXPECT_FALSE(formatter.dateToString(at(2024, 3, 13, 23, 59)).contains(QLatin1String(" at ")));
    EXPECT_FALSE(formatter.dateToString(at(2024, 3, 17, 0, 0)).contains(QLatin1String(" at ")));
}

TEST_F(DateFormatterTest, TheDayWordsFollowTheClockPastMidnight)
{
    // One formatter serves both checks, so today has to be read from the clock on each call and
    // not kept from construction.
    const QWCDateFormatter formatter(
        DateFormatterStyle::mediumStyle, DateFormatterStyle::shortStyle);
    const double lateEvening = at(2024, 3, 15, 23, 30);
    EXPECT_TRUE(formatter.dateToString(lateEvening).startsWith(QLatin1String("Today at ")));
    clock->setWallTime(at(2024, 3, 16, 0, 1));
    EXPECT_TRUE(formatter.dateToString(lateEvening).startsWith(QLatin1String("Yesterday at ")));
}

TEST_F(DateFormatterTest, TheCurrentYearIsLeftOutWhereItStandsInsideTheText)
{
    const double twoDaysAgo = at(2024, 3, 13, 9, 41);
    const double yearEarlier = at(2023, 3, 13, 9, 41);
    const double future = at(2024, 11, 2, 9, 41);

    const QWCDateFormatter medium(DateFormatterStyle::mediumStyle, DateFormatterStyle::shortStyle);
    const QString mediumText
        = icuText(twoDaysAgo, icu::DateFormat::kMedium, icu::DateFormat::kShort);
    // The literals below hold only while ICU writes the year in this place, so a different ICU
    // pattern stops the test here.
    ASSERT_TRUE(mediumText.startsWith(QLatin1String("Mar 13, 2024, "))) << mediumText.toStdString();
    EXPECT_EQ(medium.dateToString(twoDaysAgo), QStringLiteral("Mar 13, ") + shortTime(twoDaysAgo));
    EXPECT_EQ(medium.dateToString(yearEarlier),
        icuText(yearEarlier, icu::DateFormat::kMedium, icu::DateFormat::kShort));
    EXPECT_EQ(medium.dateToString(future), QStringLiteral("Nov 2, ") + shortTime(future));

    const QWCDateFormatter full(DateFormatterStyle::fullStyle, DateFormatterStyle::shortStyle);
    const QString fullText = icuText(twoDaysAgo, icu::DateFormat::kFull, icu::DateFormat::kShort);
    // In the full style the year stands between two spaces. Taking it out leaves one space, and a
    // comma before it stays.
    EXPECT_EQ(full.dateToString(twoDaysAgo),
        QString(fullText).replace(QStringLiteral(" 2024 "), QStringLiteral(" ")));
    // If ICU's text had no " 2024 " in it, the replacement above would change nothing and the
    // comparison could pass with the year still there. This check rules that out.
    EXPECT_FALSE(full.dateToString(twoDaysAgo).contains(QLatin1String("2024")));

    // A year at the end of the text, and a two-digit year, stay.
    const QWCDateFormatter dateOnly(DateFormatterStyle::mediumStyle, DateFormatterStyle::noStyle);
    EXPECT_EQ(dateOnly.dateToString(twoDaysAgo), QStringLiteral("Mar 13, 2024"));
    const QWCDateFormatter shortDate(
        DateFormatterStyle::shortStyle, DateFormatterStyle::shortStyle);
    EXPECT_EQ(shortDate.dateToString(twoDaysAgo),
        icuText(twoDaysAgo, icu::DateFormat::kShort, icu::DateFormat::kShort));
}

TEST_F(DateFormatterTest, TheYearIsThatOfTheFormattersMaking)
{
    clock->setWallTime(at(2024, 12, 31, 12, 0));
    const QWCDateFormatter madeIn2024(
        DateFormatterStyle::fullStyle, DateFormatterStyle::shortStyle);
    clock->setWallTime(at(2025, 1, 10, 12, 0));
    const QWCDateFormatter madeIn2025(
        DateFormatterStyle::fullStyle, DateFormatterStyle::shortStyle);
    // The copy is made while the clock says 2025, so it passes only if it takes over the year of
    // its source.
    const QWCDateFormatter copy = madeIn2024;

    const double june2024 = at(2024, 6, 1, 12, 0);
    EXPECT_FALSE(madeIn2024.dateToString(june2024).contains(QLatin1String("2024")));
    EXPECT_FALSE(copy.dateToString(june2024).contains(QLatin1String("2024")));
    EXPECT_EQ(madeIn2025.dateToString(june2024),
        icuText(june2024, icu::DateFormat::kFull, icu::DateFormat::kShort));
}
