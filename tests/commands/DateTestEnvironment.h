#pragma once

// A fixed present moment, locale and time zone for the date command tests: the services' clock
// is a fake one that the test sets, and the user's calendar is the given locale's in the given
// zone. The process-wide ICU locale (spelled-out numbers) is set to the same locale.

#include "Dragnet/language/DateEnvironment.h"
#include "FakeClock.h"
#include "Platform/Services.h"

#include <QDateTime>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unicode/gregocal.h>
#include <unicode/locid.h>

namespace datetest {

inline platform::Services servicesWithClock(std::shared_ptr<platform::Clock> clock)
{
    platform::Services replacement;
    replacement.clock = std::move(clock);
    return replacement;
}

class FixedDateEnvironment {
    const icu::Locale previousLocale;

public:
    explicit FixedDateEnvironment(std::string locale = "en_US", QString zone = "Europe/Berlin")
        : previousLocale(icu::Locale::getDefault())
        , zone(zone)
        , environment({ locale, zone })
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale.c_str()), status);
    }
    ~FixedDateEnvironment()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previousLocale, status);
    }
    FixedDateEnvironment(const FixedDateEnvironment&) = delete;
    FixedDateEnvironment& operator=(const FixedDateEnvironment&) = delete;

    // Seconds since 1970 of a wall-clock moment in the zone, worked out by ICU apart from the
    // code under test.
    int64_t seconds(int year, int month, int day, int hour = 0, int minute = 0) const
    {
        return secondsIn(zone, year, month, day, hour, minute);
    }
    static int64_t secondsIn(
        const QString& zone, int year, int month, int day, int hour = 0, int minute = 0)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::GregorianCalendar calendar(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.toStdString())),
            status);
        calendar.clear();
        calendar.set(year, month - 1, day, hour, minute);
        const UDate date = calendar.getTime(status);
        EXPECT_TRUE(U_SUCCESS(status));
        return int64_t(date / 1000.0);
    }
    QDateTime date(int year, int month, int day, int hour = 0, int minute = 0) const
    {
        return QDateTime::fromSecsSinceEpoch(seconds(year, month, day, hour, minute), Qt::UTC);
    }

    // Moves the present moment.
    void at(int year, int month, int day, int hour = 12, int minute = 0)
    {
        clock->setWallTime(double(seconds(year, month, day, hour, minute)));
    }
    int64_t now() const { return int64_t(clock->wallTime()); }

    const QString zone;
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();

private:
    platform::ScopedServices services { servicesWithClock(clock) };
    trawler::ScopedDateEnvironment environment;
};

} // namespace datetest
