#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace trawler {

// Calendar fields of a moment, each optional, in the user's calendar (the counterpart of the
// platform date-components value). Month is 1-based; weekday counts from 1 = Sunday.
struct DateComponents {
    std::optional<int> era;
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<int> weekday;
    std::optional<int> weekdayOrdinal;
    std::optional<int> weekOfYear;
    std::optional<QString> timeZone; // IANA id

    // Day, month, year, time zone, weekday, week of year and weekday ordinal of the present
    // moment in the user's current calendar; everything else unset. Every field stays unset
    // when ICU cannot make a calendar.
    static DateComponents nowComponents();
    // `nowComponents` with the given fields replaced; no range or consistency checks.
    static DateComponents nowWithChanges(
        std::optional<int> day, std::optional<int> month, std::optional<int> year);

    // Midnight of the day, month and year (in the components' time zone), moved one year back
    // when it lies after the present moment. Absent when the calendar cannot form the date or
    // there is no year.
    std::optional<QDateTime> toDateWithYearInPast() const;

    bool operator==(const DateComponents&) const = default;
};

} // namespace trawler
