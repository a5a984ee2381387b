/*
 * Reads the present moment into separate calendar fields and turns such fields back into a date
 * that is moved a year back if it lies ahead. Both directions use the calendar from
 * DateEnvironment, so locale, time zone and clock come from the environment in force. The
 * components' own time zone, if set, takes precedence on the way back. Failures in ICU show up as
 * absent values.
 */
#include "Dragnet/language/DateComponents.h"

#include "Dragnet/language/DateEnvironment.h"

#include <limits>
#include <unicode/calendar.h>

namespace trawler {

namespace {

    // The ICU buffer need not end in a zero, so the length is passed along; QString copies the
    // characters before `id` goes away.
    QString zoneId(const icu::Calendar& calendar)
    {
        icu::UnicodeString id;
        calendar.getTimeZone().getID(id);
        return QString(reinterpret_cast<const QChar*>(id.getBuffer()), id.length());
    }

    // Each read starts with a fresh status, because ICU calls do nothing when handed one that
    // already failed. One unreadable field therefore does not blank the others.
    std::optional<int> field(const icu::Calendar& calendar, UCalendarDateFields which)
    {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t value = calendar.get(which, status);
        if (U_FAILURE(status))
            return std::nullopt;
        return value;
    }

    // Midnight at the start of the given day in `zone`; day and month beyond their range carry
    // over (the calendar is lenient), as the callers pass on what the query held.
    std::optional<UDate> startOfDay(
        const DateEnvironment& environment, const QString& zone, int year, int month, int day)
    {
        // Only the copy's zone changes; the locale, and with it the calendar system, stays the
        // user's.
        DateEnvironment inZone = environment;
        inZone.timeZoneId = zone;
        std::unique_ptr<icu::Calendar> calendar = inZone.makeCalendar();
        if (!calendar)
            return std::nullopt;
        // Only these three fields are set, so today's weekday and week numbers cannot pull the
        // result to another day.
        calendar->clear();
        // ICU counts months from 0. In the Gregorian calendar, month 13 of 2023 is set as 12 and
        // carries over to January 2024.
        calendar->set(year, month - 1, day);
        UErrorCode status = U_ZERO_ERROR;
        const UDate date = calendar->getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        return date;
    }

} // namespace

DateComponents DateComponents::nowComponents()
{
    DateComponents now;
    const std::unique_ptr<icu::Calendar> calendar = DateEnvironment::current().makeCalendar();
    if (!calendar)
        return now;
    now.day = field(*calendar, UCAL_DATE);
    // Shifted from ICU's 0-based month to the 1-based one kept here, so January is 1.
    if (const auto month = field(*calendar, UCAL_MONTH))
        now.month = *month + 1;
    now.year = field(*calendar, UCAL_YEAR);
    now.timeZone = zoneId(*calendar);
    now.weekday = field(*calendar, UCAL_DAY_OF_WEEK);
    now.weekOfYear = field(*calendar, UCAL_WEEK_OF_YEAR);
    now.weekdayOrdinal = field(*calendar, UCAL_DAY_OF_WEEK_IN_MONTH);
    return now;
}

// An absent argument keeps today's value. Weekday and week numbers also stay those of today, even
// when the new day falls elsewhere; toDateWithYearInPast does not read them.
DateComponents DateComponents::nowWithChanges(
    std::optional<int> day, std::optional<int> month, std::optional<int> year)
{
    DateComponents changed = nowComponents();
    if (day)
        changed.day = day;
    if (month)
        changed.month = month;
    if (year)
        changed.year = year;
    return changed;
}

std::optional<QDateTime> DateComponents::toDateWithYearInPast() const
{
    // The smallest int is refused because the `*year - 1` below would overflow.
    if (!year || *year == std::numeric_limits<int>::min())
        return std::nullopt;
    const DateEnvironment environment = DateEnvironment::current();
    const QString zone = timeZone.value_or(environment.timeZoneId);
    const int wantedMonth = month.value_or(1);
    const int wantedDay = day.value_or(1);
    std::optional<UDate> date = startOfDay(environment, zone, *year, wantedMonth, wantedDay);
    if (!date)
        return std::nullopt;
    // On 10 January 2024, 29 February 2024 lies ahead, so 2023 is tried; that year has no such day
    // and the lenient calendar gives 1 March 2023. Today's midnight is not after now, so today
    // keeps its year.
    if (*date > DateEnvironment::nowUDate()) {
        date = startOfDay(environment, zone, *year - 1, wantedMonth, wantedDay);
        if (!date)
            return std::nullopt;
    }
    return dateFromUDate(*date);
}

} // namespace trawler
