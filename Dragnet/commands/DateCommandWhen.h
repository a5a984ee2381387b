#pragma once

#include "Dragnet/language/CommandImplementation.h"
#include "Dragnet/language/QuerySearchArguments.h"
#include "Dragnet/language/SentenceComponent.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace trawler {

// The calendar units the date words name ("days", "week", ...).
enum class CalendarUnit { day, weekOfYear, month, year };

// The kinds of span a date command accepts. `ever` and `now` are defined but no phrase makes
// them.
enum class WhenType { ever, now, recent, today, yesterday, tomorrow, specificDay, dateRange };

// A half-open range of whole seconds since 1970 (UTC): `lowerBound` in, `upperBound` out. The
// unit in which found items carry their times.
struct SecondsRange {
    int64_t lowerBound = 0;
    int64_t upperBound = 0;

    bool contains(int64_t seconds) const { return lowerBound <= seconds && seconds < upperBound; }
    bool operator==(const SecondsRange&) const = default;
};

// The span of time a date command accepts: a named span relative to now, one day, or an
// explicit range. `specificDay` is present exactly for `WhenType::specificDay`, `dateRange`
// (never reversed) exactly for `WhenType::dateRange`.
struct DateCommandWhen {
    WhenType when = WhenType::today;
    std::optional<QDateTime> specificDay;
    std::optional<DateRange> dateRange;

    bool operator==(const DateCommandWhen&) const = default;

    // The span in whole seconds, worked out at the moment of the call, so a "today" command
    // that outlives midnight follows the new day. Named days are 86,400 seconds from the start
    // of today; "now" and "recent" end at the current second, which they exclude. A value that
    // lacks the day or range its kind needs gives an empty span.
    SecondsRange timeIntervalDateRange() const;

    // The kind, then ": " and the range in the full date style (for the log).
    QString debugDescription() const;

    // The parsers of the date words. Each reads the first word only (lower-cased) and gives
    // nothing when there is no word or it does not fit.

    // "~formattedDate": a word in which the date detector finds a date: that day.
    static std::optional<VariableParserResult> formattedDateVariable(
        std::span<const SentenceComponent> words);
    // "~timeUnit": "day(s)", "week(s)", "month(s)", "year(s)": a `CalendarUnit`.
    static std::optional<VariableParserResult> timeUnitVariable(
        std::span<const SentenceComponent> words);
    // "~month": a month name of the user's language, full or short: its number 1-12 (int).
    static std::optional<VariableParserResult> monthVariable(
        std::span<const SentenceComponent> words);
    // "~year": a decimal integer 1970-2999 (int).
    static std::optional<VariableParserResult> yearVariable(
        std::span<const SentenceComponent> words);
    // "~day": a decimal integer 1-31 (int).
    static std::optional<VariableParserResult> dayVariable(
        std::span<const SentenceComponent> words);
    // "~fixedNamedTimeRange": "recent", "today", "yesterday", "tomorrow".
    static std::optional<VariableParserResult> fixedNamedTimeRangeVariable(
        std::span<const SentenceComponent> words);

    static QString name(WhenType when);
};

} // namespace trawler
