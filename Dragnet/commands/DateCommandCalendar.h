#pragma once

#include "Dragnet/commands/DateCommandWhen.h"
#include "Dragnet/language/DateComponents.h"
#include "Dragnet/language/QuerySearchArguments.h"

#include <QDateTime>
#include <cstdint>
#include <optional>

namespace trawler {

// The calendar arithmetic of the date commands, in the user's calendar, locale and time zone
// (`DateEnvironment`) at the present moment of the services' clock.
struct DateCommandCalendar {
    DateCommandCalendar() = delete;

    // Foundation's distant past (year 1) and distant future (year 4001), in seconds since 1970.
    static constexpr int64_t distantPastSeconds = -62135596800;
    static constexpr int64_t distantFutureSeconds = 64092211200;

    // The present moment, as a date and in whole seconds (truncated toward zero).
    static QDateTime now();
    static int64_t nowSeconds();

    // The first moment of the day that holds `moment` (00:00, or the first moment after a
    // daylight-saving gap). Nothing when no calendar can be made.
    static std::optional<QDateTime> startOfDay(const QDateTime& moment);

    // The calendar's week (starting on the locale's first weekday), month or year, or the day,
    // that holds `moment`, from its first moment to the first moment of the next one.
    static std::optional<DateRange> intervalOf(CalendarUnit unit, const QDateTime& moment);

    // `moment` moved by whole calendar units (months keep their day where the month has it).
    static std::optional<QDateTime> adding(
        CalendarUnit unit, int64_t amount, const QDateTime& moment);

    // 00:00 of the components' day, month and year in their time zone (the user's when they
    // carry none). Lenient: month 13 is January of the next year, day 32 of April is 2 May.
    // Nothing without a year or when the calendar cannot form the date.
    static std::optional<QDateTime> dateFor(const DateComponents& components);

    // The day, month, year and time zone of `moment` in the user's calendar; nothing when no
    // calendar can be made.
    static std::optional<DateComponents> componentsOf(const QDateTime& moment);

    // Whole seconds since 1970, truncated toward zero, and back.
    static int64_t seconds(const QDateTime& date);
    static QDateTime dateFromSeconds(int64_t seconds);
};

} // namespace trawler
