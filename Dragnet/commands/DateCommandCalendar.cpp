/*
 * Does date arithmetic on ICU calendars and hands the results back as Qt dates. Each calculation
 * makes a fresh calendar from the current `DateEnvironment`, changes its fields and reads the
 * moment back, so no calendar is shared between calls. ICU reports failures through a status code,
 * which is turned here into an empty result that callers must check.
 */
#include "Dragnet/commands/DateCommandCalendar.h"

#include "Dragnet/language/DateEnvironment.h"

#include <cmath>
#include <limits>
#include <memory>
#include <unicode/calendar.h>

namespace trawler {

namespace {

    std::unique_ptr<icu::Calendar> calendarAt(const QDateTime& moment)
    {
        std::unique_ptr<icu::Calendar> calendar = DateEnvironment::current().makeCalendar();
        if (!calendar)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(udateFromDate(moment), status);
        if (U_FAILURE(status))
            return nullptr;
        return calendar;
    }

    // Sets the hour by the 24-hour field, so the morning or afternoon half of the old time plays
    // no part. The fields are only resolved to a moment when the calendar is next read or moved.
    void toStartOfDay(icu::Calendar& calendar)
    {
        calendar.set(UCAL_HOUR_OF_DAY, 0);
        calendar.set(UCAL_MINUTE, 0);
        calendar.set(UCAL_SECOND, 0);
        calendar.set(UCAL_MILLISECOND, 0);
    }

    // Reading the time is what resolves the fields set before, so a combination the calendar
    // rejects shows up here as an empty result.
    std::optional<QDateTime> timeOf(icu::Calendar& calendar)
    {
        UErrorCode status = U_ZERO_ERROR;
        const UDate date = calendar.getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        return dateFromUDate(date);
    }

    UCalendarDateFields fieldOf(CalendarUnit unit)
    {
        switch (unit) {
        case CalendarUnit::day:
            return UCAL_DATE;
        case CalendarUnit::weekOfYear:
            return UCAL_WEEK_OF_YEAR;
        case CalendarUnit::month:
            return UCAL_MONTH;
        case CalendarUnit::year:
            break;
        }
        return UCAL_YEAR;
    }

} // namespace

QDateTime DateCommandCalendar::now() { return dateFromUDate(DateEnvironment::nowUDate()); }

int64_t DateCommandCalendar::nowSeconds()
{
    const double seconds = std::trunc(DateEnvironment::nowUDate() / 1000.0);
    // Converting a double outside the 64-bit range to an integer is undefined, so the bounds stay
    // just inside it. The test is written as a negation so that a NaN, which fails every
    // comparison, also gives 0.
    if (!(seconds > -9.2e18 && seconds < 9.2e18))
        return 0;
    return int64_t(seconds);
}

std::optional<QDateTime> DateCommandCalendar::startOfDay(const QDateTime& moment)
{
    std::unique_ptr<icu::Calendar> calendar = calendarAt(moment);
    if (!calendar)
        return std::nullopt;
    toStartOfDay(*calendar);
    return timeOf(*calendar);
}

std::optional<DateRange> DateCommandCalendar::intervalOf(CalendarUnit unit, const QDateTime& moment)
{
    std::unique_ptr<icu::Calendar> calendar = calendarAt(moment);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    switch (unit) {
    case CalendarUnit::day:
        break;
    case CalendarUnit::weekOfYear: {
        // Counted back in days rather than by setting the weekday field, which the calendar
        // would resolve against week numbers that belong to another year near New Year.
        const int32_t weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
        if (U_FAILURE(status))
            return std::nullopt;
        // ICU numbers the weekdays from Sunday = 1 to Saturday = 7. With weeks starting on Monday
        // (2), a Sunday gives (1 - 2 + 7) % 7 = 6 days back and a Wednesday (4) gives 2. Adding 7
        // keeps the remainder from going negative.
        const int32_t daysIntoWeek = (weekday - int32_t(calendar->getFirstDayOfWeek()) + 7) % 7;
        calendar->add(UCAL_DATE, -daysIntoWeek, status);
        break;
    }
    case CalendarUnit::month:
        calendar->set(UCAL_DATE, 1);
        break;
    case CalendarUnit::year:
        // The field set last wins, so day 1 of the year overrides the month and day that `moment`
        // brought along.
        calendar->set(UCAL_DAY_OF_YEAR, 1);
        break;
    }
    if (U_FAILURE(status))
        return std::nullopt;
    toStartOfDay(*calendar);
    // The start must be read before the same calendar is moved on to the end.
    const std::optional<QDateTime> start = timeOf(*calendar);
    if (!start)
        return std::nullopt;
    // Moves by calendar days, not by fixed seconds, so a week with a clock change still ends seven
    // dates later.
    calendar->add(unit == CalendarUnit::weekOfYear ? UCAL_DATE : fieldOf(unit),
        unit == CalendarUnit::weekOfYear ? 7 : 1, status);
    if (U_FAILURE(status))
        return std::nullopt;
    // A day that begins in a daylight-saving gap begins at its first moment, not at 00:00.
    toStartOfDay(*calendar);
    const std::optional<QDateTime> end = timeOf(*calendar);
    if (!end)
        return std::nullopt;
    return DateRange { *start, *end };
}

std::optional<QDateTime> DateCommandCalendar::adding(
    CalendarUnit unit, int64_t amount, const QDateTime& moment)
{
    // ICU takes a 32-bit amount; a larger one is refused here because narrowing it would move the
    // date by a different amount.
    if (amount < std::numeric_limits<int32_t>::min()
        || amount > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    std::unique_ptr<icu::Calendar> calendar = calendarAt(moment);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(fieldOf(unit), int32_t(amount), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return timeOf(*calendar);
}

std::optional<QDateTime> DateCommandCalendar::dateFor(const DateComponents& components)
{
    if (!components.year)
        return std::nullopt;
    DateEnvironment environment = DateEnvironment::current();
    // Only this local copy takes the components' zone; later calls still use the user's.
    if (components.timeZone)
        environment.timeZoneId = *components.timeZone;
    std::unique_ptr<icu::Calendar> calendar = environment.makeCalendar();
    if (!calendar)
        return std::nullopt;
    // Only the three fields are set, so that today's weekday and week numbers cannot pull the
    // date to another day.
    calendar->clear();
    // ICU counts months from 0, hence the minus one. A missing month or day becomes 1, so a year
    // alone gives its 1 January.
    calendar->set(*components.year, components.month.value_or(1) - 1, components.day.value_or(1));
    return timeOf(*calendar);
}

std::optional<DateComponents> DateCommandCalendar::componentsOf(const QDateTime& moment)
{
    std::unique_ptr<icu::Calendar> calendar = calendarAt(moment);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    DateComponents components;
    components.day = calendar->get(UCAL_DATE, status);
    components.month = calendar->get(UCAL_MONTH, status) + 1;
    components.year = calendar->get(UCAL_YEAR, status);
    // One check covers the three reads, because an ICU call that is given a failed status leaves
    // it failed.
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString zone;
    calendar->getTimeZone().getID(zone);
    // Both string types hold UTF-16, so the buffer is copied as it is. Keeping the zone lets
    // `dateFor` turn these components back into 00:00 of the same day.
    components.timeZone = QString(reinterpret_cast<const QChar*>(zone.getBuffer()), zone.length());
    return components;
}

int64_t DateCommandCalendar::seconds(const QDateTime& date)
{
    const qint64 msecs = date.toMSecsSinceEpoch();
    // 1999 ms gives 1 and -1500 ms gives -1, so the milliseconds are lost on the way through
    // `dateFromSeconds`.
    return msecs / 1000; // C++ division truncates toward zero
}

QDateTime DateCommandCalendar::dateFromSeconds(int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace trawler
