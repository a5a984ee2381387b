#pragma once

#include "Dragnet/commands/DateCommand.h"
#include "Dragnet/language/DateComponents.h"
#include "Dragnet/language/SentenceTemplate.h"

#include <any>
#include <memory>
#include <vector>

namespace trawler {

// Turns the values of a matched date template into a `DateCommand`. The first value is always
// the date kind (`DateCommandWhat`); the others are, in template order, a `DateCommandWhen`, a
// `CalendarUnit`, a month 1-12, a year, a day 1-31 or a count (integers). Too few values, a
// value of another type or a span that cannot be formed give no command. Spans are worked out
// in the user's calendar at the moment the query is parsed; every span is half-open.
struct DateCommandCreator {
    DateCommandCreator() = delete;

    // The 21 date keys and their creators, made anew on each call.
    static CommandCreatorTable allCreators();

    using Args = std::vector<std::any>;
    using Made = std::shared_ptr<CommandImplementation>;

    // A named span or a found day, as the parser gave it.
    static Made specificDateRange(const QString& command, const Args& args);
    // This week (from the locale's first weekday), month or year; not "this day".
    static Made thisTimeUnitCreate(const QString& command, const Args& args);
    // The previous calendar week, month or year; not "last day".
    static Made lastTimeUnitCreate(const QString& command, const Args& args);
    // The last N days (of 86,400 s), weeks (of 604,800 s), calendar months or calendar years,
    // up to the present moment.
    static Made lastNDateUnitCreate(const QString& command, const Args& args);
    // One day, week, calendar month or calendar year up to the present moment ("in the last
    // week"): the last N units with N = 1.
    static Made pastTimeUnitCreate(const QString& command, const Args& args);
    static Made monthCreate(const QString& command, const Args& args);
    static Made monthYearCreate(const QString& command, const Args& args);
    static Made monthToMonthCreate(const QString& command, const Args& args);
    static Made monthYearToMonthCreate(const QString& command, const Args& args);
    static Made monthToMonthYearCreate(const QString& command, const Args& args);
    static Made monthYearToMonthYearCreate(const QString& command, const Args& args);
    static Made monthYearToYearCreate(const QString& command, const Args& args);
    static Made yearMonthToMonthCreate(const QString& command, const Args& args);
    static Made monthDayToMonthCreate(const QString& command, const Args& args);
    static Made yearToYearCreate(const QString& command, const Args& args);
    static Made yearCreate(const QString& command, const Args& args);
    // "after ...": from the day, the next year or the next month up to the start of tomorrow,
    // so today counts.
    static Made afterDateCreate(const QString& command, const Args& args);
    static Made afterYearCreate(const QString& command, const Args& args);
    static Made afterMonthCreate(const QString& command, const Args& args);
    // "before ...": from 1 January 1970 up to the day, the year or the month.
    static Made beforeDateCreate(const QString& command, const Args& args);
    static Made beforeYearCreate(const QString& command, const Args& args);
    static Made beforeMonthCreate(const QString& command, const Args& args);

    // Whether a span's start may move one year back when it lies ahead: spans named by month
    // alone mean the last such month; a year the user typed stays as typed.
    enum class StartYear { mayMoveBack, asGiven };

    // One command for the span from the start components to the end components (both 00:00),
    // or none when either cannot be formed or the start lies after the end. A start ahead of
    // now moves one year back when allowed; the end then moves back a year too when it lies
    // ahead and still ends after the start ("december" in May is last December, one month).
    static std::vector<std::shared_ptr<DateCommand>> twoDatesToCommand(const DateComponents& start,
        const DateComponents& end, DateCommandWhat what,
        StartYear startYear = StartYear::mayMoveBack);
};

} // namespace trawler
