/*
 * Turns the arguments parsed from a date phrase into a `DateCommand`, or into null when an
 * argument is absent, of the wrong type or out of bounds. Argument 0 is the kind of date in every
 * phrase; the units, counts, months, years or found day follow at positions fixed by each creator.
 * Phrases naming months or years build start and end components and pass them through `span` to
 * `twoDatesToCommand`, which settles the year and the order. Phrases relative to now mostly
 * compute their two moments themselves and go through `rangeCommand`.
 */
#include "Dragnet/commands/DateCommandCreator.h"

#include "Dragnet/commands/DateCommandCalendar.h"

namespace trawler {

namespace {

    using Args = DateCommandCreator::Args;
    using Made = DateCommandCreator::Made;
    using StartYear = DateCommandCreator::StartYear;

    // The pointer form of `any_cast` gives null for a wrong type where the other form would throw.
    // The result points into `args`, so it must not outlive them.
    template <class T> const T* argumentAt(const Args& args, size_t index)
    {
        return index < args.size() ? std::any_cast<T>(&args[index]) : nullptr;
    }

    // Parsers give `int`, the count parser a 64-bit integer; any of them will do.
    std::optional<int64_t> integerAt(const Args& args, size_t index)
    {
        if (index >= args.size())
            return std::nullopt;
        const std::any& value = args[index];
        if (const int* number = std::any_cast<int>(&value))
            return *number;
        // `any_cast` matches the exact type only, and a 64-bit integer is `long` on some platforms
        // and `long long` on others, so both are tried.
        if (const long* number = std::any_cast<long>(&value))
            return *number;
        if (const long long* number = std::any_cast<long long>(&value))
            return *number;
        return std::nullopt;
    }

    // Values outside these bounds come from no parser; refusing them keeps the calendar
    // arithmetic (m + 1, y + 1) within range.
    std::optional<int> integerWithin(const Args& args, size_t index, int lowest, int highest)
    {
        // The bounds are compared in 64 bits, before the value is narrowed to `int`, so a huge
        // number cannot wrap round into the allowed range.
        const std::optional<int64_t> number = integerAt(args, index);
        if (!number || *number < lowest || *number > highest)
            return std::nullopt;
        return int(*number);
    }
    std::optional<int> monthAt(const Args& args, size_t index)
    {
        return integerWithin(args, index, 1, 12);
    }
    std::optional<int> yearAt(const Args& args, size_t index)
    {
        return integerWithin(args, index, 1, 9999);
    }
    // The bound is the same for every month: 31 passes for April too, and the lenient calendar
    // then makes it 1 May.
    std::optional<int> dayAt(const Args& args, size_t index)
    {
        return integerWithin(args, index, 1, 31);
    }

    std::optional<DateCommandWhat> whatOf(const Args& args)
    {
        const DateCommandWhat* what = argumentAt<DateCommandWhat>(args, 0);
        return what ? std::optional(*what) : std::nullopt;
    }

    // Takes optional moments so that callers can pass calendar results on unchecked: a failed
    // bound or a reversed pair ends here as null. Equal bounds are accepted.
    Made rangeCommand(DateCommandWhat what, const std::optional<QDateTime>& start,
        const std::optional<QDateTime>& end)
    {
        if (!start || !end || *start > *end)
            return nullptr;
        return std::make_shared<DateCommand>(
            DateCommandWhen { WhenType::dateRange, std::nullopt, DateRange { *start, *end } },
            what);
    }

    Made firstOf(const std::vector<std::shared_ptr<DateCommand>>& commands)
    {
        return commands.empty() ? nullptr : commands.front();
    }

    // Components of today with the given values put in (absent ones keep today's).
    DateComponents on(std::optional<int> day, std::optional<int> month, std::optional<int> year)
    {
        return DateComponents::nowWithChanges(day, month, year);
    }

    // Tomorrow at 00:00, where every "after" span ends.
    DateComponents tomorrow()
    {
        DateComponents components = DateComponents::nowComponents();
        // The day may run past the end of the month: on 31 January it becomes 32, which `dateFor`
        // reads as 1 February, and on 31 December it leads to 1 January of the next year.
        if (components.day)
            components.day = *components.day + 1;
        return components;
    }

    // Gives the found day as components, which `span` needs to apply its year rules. The time of
    // day is dropped, and a `when` that holds no single day gives nothing.
    std::optional<DateComponents> foundDay(const Args& args, size_t index)
    {
        const DateCommandWhen* when = argumentAt<DateCommandWhen>(args, index);
        if (!when || !when->specificDay)
            return std::nullopt;
        return DateCommandCalendar::componentsOf(*when->specificDay);
    }

    Made span(DateCommandWhat what, const DateComponents& start, const DateComponents& end,
        StartYear startYear)
    {
        return firstOf(DateCommandCreator::twoDatesToCommand(start, end, what, startYear));
    }

    // A span over the turn of the year ("from november to february") ends in the year after the
    // one it starts in. It starts in this year unless that start is still to come; so asked in
    // May it is last November to this February, asked in December this November to next
    // February.
    Made overTheYearTurn(DateCommandWhat what, int day, int firstMonth, int lastMonth)
    {
        const DateComponents now = DateComponents::nowComponents();
        if (!now.year)
            return nullptr;
        int startYear = *now.year;
        const std::optional<QDateTime> start
            = DateCommandCalendar::dateFor(on(day, firstMonth, startYear));
        if (!start)
            return nullptr;
        // For "november to february" asked on 10 May 2024, 1 November 2024 is still to come, so
        // the start year becomes 2023 and the span runs from 1 November 2023 to 1 March 2024.
        if (*start > DateCommandCalendar::now())
            --startYear;
        // The year has just been settled, so `asGiven` keeps `twoDatesToCommand` from shifting it
        // again.
        return span(what, on(day, firstMonth, startYear), on(1, lastMonth + 1, startYear + 1),
            StartYear::asGiven);
    }

} // namespace

// Maps each creator's name to its function. All of them share one signature; the first parameter
// goes unused except in `pastTimeUnitCreate`, which just hands it on.
CommandCreatorTable DateCommandCreator::allCreators()
{
    return {
        { QStringLiteral("specificDateRange"), &specificDateRange },
        { QStringLiteral("thisTimeUnit"), &thisTimeUnitCreate },
        { QStringLiteral("lastTimeUnit"), &lastTimeUnitCreate },
        { QStringLiteral("lastNDateUnit"), &lastNDateUnitCreate },
        { QStringLiteral("pastTimeUnit"), &pastTimeUnitCreate },
        { QStringLiteral("month"), &monthCreate },
        { QStringLiteral("monthYear"), &monthYearCreate },
        { QStringLiteral("monthToMonth"), &monthToMonthCreate },
        { QStringLiteral("monthYearToMonth"), &monthYearToMonthCreate },
        { QStringLiteral("monthToMonthYear"), &monthToMonthYearCreate },
        { QStringLiteral("monthYearToMonthYear"), &monthYearToMonthYearCreate },
        { QStringLiteral("monthYearToYear"), &monthYearToYearCreate },
        { QStringLiteral("yearMonthToMonth"), &yearMonthToMonthCreate },
        { QStringLiteral("monthDayToMonth"), &monthDayToMonthCreate },
        { QStringLiteral("yearToYear"), &yearToYearCreate },
        { QStringLiteral("year"), &yearCreate },
        { QStringLiteral("afterDate"), &afterDateCreate },
        { QStringLiteral("afterYear"), &afterYearCreate },
        { QStringLiteral("afterMonth"), &afterMonthCreate },
        { QStringLiteral("beforeDate"), &beforeDateCreate },
        { QStringLiteral("beforeYear"), &beforeYearCreate },
        { QStringLiteral("beforeMonth"), &beforeMonthCreate },
    };
}

// Gives a list of one command, or an empty list when a date cannot be formed or the start lies
// after the end. With `mayMoveBack` the start may land in another year than the one given, and the
// end is then adjusted to match it.
std::vector<std::shared_ptr<DateCommand>> DateCommandCreator::twoDatesToCommand(
    const DateComponents& start, const DateComponents& end, DateCommandWhat what,
    StartYear startYear)
{
    const std::optional<QDateTime> startAsGiven = DateCommandCalendar::dateFor(start);
    std::optional<QDateTime> startDate
        = startYear == StartYear::mayMoveBack ? start.toDateWithYearInPast() : startAsGiven;
    if (!startDate || !startAsGiven)
        return {};
    std::optional<QDateTime> endDate = DateCommandCalendar::dateFor(end);
    if (!endDate)
        return {};
    // The start as given is kept only for this comparison, which tells whether the year rule
    // changed it.
    const bool startMovedBack = *startDate != *startAsGiven;
    if (startMovedBack && *endDate > DateCommandCalendar::now() && end.year) {
        DateComponents endYearBefore = end;
        // The year is changed in the components, not in the finished date, so a rolled-over month
        // stays right: month 13 of 2024 is 1 January 2025, and month 13 of 2023 is 1 January 2024.
        endYearBefore.year = *end.year - 1;
        const std::optional<QDateTime> movedEnd = DateCommandCalendar::dateFor(endYearBefore);
        // The end follows only if it stays after the start. If October moves to 1 October 2023, an
        // end of 1 December 2024 moves to 1 December 2023. For a start moved to 1 November 2023
        // and an end of 11 May 2024, the end stays, as 11 May 2023 would come before the start.
        if (movedEnd && *movedEnd > *startDate)
            endDate = movedEnd;
    }
    if (*startDate > *endDate)
        return {};
    return { std::make_shared<DateCommand>(
        DateCommandWhen { WhenType::dateRange, std::nullopt, DateRange { *startDate, *endDate } },
        what) };
}

// Wraps a `when` the parser has already built. Its type and its payload are separate fields, so a
// day without a date, or a range that is absent or reversed, is refused before it gets into a
// command.
Made DateCommandCreator::specificDateRange(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const DateCommandWhen* when = argumentAt<DateCommandWhen>(args, 1);
    if (!what || !when)
        return nullptr;
    if (when->when == WhenType::specificDay && !when->specificDay)
        return nullptr;
    if (when->when == WhenType::dateRange
        && (!when->dateRange || when->dateRange->lowerBound > when->dateRange->upperBound))
        return nullptr;
    return std::make_shared<DateCommand>(*when, *what);
}

// Covers the whole calendar unit around now, including the part still to come: "this month" asked
// on 10 May 2024 runs from 1 May to 1 June. A day is refused.
Made DateCommandCreator::thisTimeUnitCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const CalendarUnit* unit = argumentAt<CalendarUnit>(args, 1);
    if (!what || !unit || *unit == CalendarUnit::day)
        return nullptr;
    const std::optional<DateRange> interval
        = DateCommandCalendar::intervalOf(*unit, DateCommandCalendar::now());
    if (!interval)
        return nullptr;
    return rangeCommand(*what, interval->lowerBound, interval->upperBound);
}

// Gives the complete calendar unit before the present one, unlike `lastNDateUnitCreate`, which
// counts back from this moment. In 2024, last year runs from 1 January 2023 to 1 January 2024.
Made DateCommandCreator::lastTimeUnitCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const CalendarUnit* unit = argumentAt<CalendarUnit>(args, 1);
    if (!what || !unit)
        return nullptr;
    const DateComponents now = DateComponents::nowComponents();
    switch (*unit) {
    case CalendarUnit::day:
        return nullptr;
    case CalendarUnit::year:
        if (!now.year)
            return nullptr;
        return rangeCommand(*what, DateCommandCalendar::dateFor(on(1, 1, *now.year - 1)),
            DateCommandCalendar::dateFor(on(1, 1, *now.year)));
    case CalendarUnit::month: {
        if (!now.year || !now.month)
            return nullptr;
        // January has no earlier month in its own year, so in January 2024 the span starts on 1
        // December 2023.
        const bool january = *now.month == 1;
        const DateComponents previous
            = on(1, january ? 12 : *now.month - 1, january ? *now.year - 1 : *now.year);
        // Up to the first of this month, not the day the lenient calendar makes of day 32 of
        // the previous month.
        return rangeCommand(*what, DateCommandCalendar::dateFor(previous),
            DateCommandCalendar::dateFor(on(1, *now.month, *now.year)));
    }
    case CalendarUnit::weekOfYear: {
        // 604800 seconds are seven days. Going back that far lands in the previous week, whose
        // full calendar bounds are then taken.
        const std::optional<DateRange> week = DateCommandCalendar::intervalOf(
            CalendarUnit::weekOfYear, DateCommandCalendar::now().addSecs(-604800));
        if (!week)
            return nullptr;
        return rangeCommand(*what, week->lowerBound, week->upperBound);
    }
    }
    return nullptr;
}

// A rolling span that ends now: the start keeps the present time of day instead of being moved to
// midnight. Days and weeks are fixed lengths in seconds, while months and years go through the
// calendar. A negative count is refused; zero puts the start at the present moment.
Made DateCommandCreator::lastNDateUnitCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int64_t> count = integerAt(args, 1);
    const CalendarUnit* unit = argumentAt<CalendarUnit>(args, 2);
    if (!what || !count || !unit || *count < 0)
        return nullptr;
    const QDateTime now = DateCommandCalendar::now();
    const QDateTime distantPast
        = DateCommandCalendar::dateFromSeconds(DateCommandCalendar::distantPastSeconds);
    std::optional<QDateTime> start;
    switch (*unit) {
    case CalendarUnit::day:
    case CalendarUnit::weekOfYear: {
        const int64_t step = *unit == CalendarUnit::day ? 86400 : 604800;
        // Dividing the reach by the step, instead of multiplying the count first, keeps a huge
        // count from overflowing. In 2024 the reach is about 739,000 days, so a larger day count
        // starts at the distant past.
        const int64_t reach
            = DateCommandCalendar::seconds(now) - DateCommandCalendar::distantPastSeconds;
        // A count that reaches further back than the calendar goes means everything.
        start = *count > reach / step ? distantPast : now.addSecs(-(*count * step));
        break;
    }
    case CalendarUnit::month:
    case CalendarUnit::year: {
        // Both limits stand for 10,000 years. They also keep the amount well within the 32 bits
        // that `adding` accepts.
        const int64_t limit = *unit == CalendarUnit::month ? 12 * 10000 : 10000;
        start = *count > limit ? std::optional(distantPast)
                               : DateCommandCalendar::adding(*unit, -*count, now);
        break;
    }
    }
    return rangeCommand(*what, start, DateCommandCalendar::now());
}

Made DateCommandCreator::pastTimeUnitCreate(const QString& command, const Args& args)
{
    if (args.size() < 2)
        return nullptr;
    // Puts a count of 1 between the two arguments, since `lastNDateUnitCreate` expects the unit at
    // position 2. The arguments are indexed directly here, hence the size check above.
    return lastNDateUnitCreate(command, { args[0], std::any(int64_t(1)), args[1] });
}

Made DateCommandCreator::monthCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> m = monthAt(args, 1);
    if (!what || !m)
        return nullptr;
    // No year is named, so this year's is filled in and the start may move back. The end is the
    // first of the next month; for December that is month 13, which the calendar reads as January
    // of the following year.
    return span(*what, on(1, *m, {}), on(1, *m + 1, {}), StartYear::mayMoveBack);
}

Made DateCommandCreator::monthYearCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> m = monthAt(args, 1);
    const std::optional<int> y = yearAt(args, 2);
    if (!what || !m || !y)
        return nullptr;
    // A named year is kept even when it lies ahead: February 2024 runs from 1 February to 1 March
    // 2024.
    return span(*what, on(1, *m, *y), on(1, *m + 1, *y), StartYear::asGiven);
}

Made DateCommandCreator::monthToMonthCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> m1 = monthAt(args, 1);
    const std::optional<int> m2 = monthAt(args, 2);
    if (!what || !m1 || !m2)
        return nullptr;
    // Only a first month later than the last one crosses the year. Equal months take the path
    // below and give that single month.
    if (*m1 > *m2)
        return overTheYearTurn(*what, 1, *m1, *m2);
    return span(*what, on(1, *m1, {}), on(1, *m2 + 1, {}), StartYear::mayMoveBack);
}

// Only the first month has a year; the last one falls in the present year. Asked in 2024,
// "november 2022 to march" runs from 1 November 2022 to 1 April 2024. A start later than that end
// gives no command.
Made DateCommandCreator::monthYearToMonthCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> m1 = monthAt(args, 1);
    const std::optional<int> y1 = yearAt(args, 2);
    const std::optional<int> m2 = monthAt(args, 3);
    if (!what || !m1 || !y1 || !m2)
        return nullptr;
    // From the first of the first month, like every other month span.
    return span(*what, on(1, *m1, *y1), on(1, *m2 + 1, {}), StartYear::asGiven);
}

Made DateCommandCreator::monthToMonthYearCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> m1 = monthAt(args, 1);
    const std::optional<int> m2 = monthAt(args, 2);
    const std::optional<int> y = yearAt(args, 3);
    if (!what || !m1 || !m2 || !y)
        return nullptr;
    // The year belongs to the last month; a span over the turn of the year ("from november to
    // february 2019") starts in the year before.
    const int startYear = *m1 > *m2 ? *y - 1 : *y;
    // For "november to february 2019" the start year is 2018, so the span runs from 1 November
    // 2018 to 1 March 2019.
    return span(*what, on(1, *m1, startYear), on(1, *m2 + 1, *y), StartYear::asGiven);
}

Made DateCommandCreator::monthYearToMonthYearCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> m1 = monthAt(args, 1);
    const std::optional<int> y1 = yearAt(args, 2);
    const std::optional<int> m2 = monthAt(args, 3);
    const std::optional<int> y2 = yearAt(args, 4);
    if (!what || !m1 || !y1 || !m2 || !y2)
        return nullptr;
    // Both years are taken as given, so a reversed pair gives no command and is not swapped.
    return span(*what, on(1, *m1, *y1), on(1, *m2 + 1, *y2), StartYear::asGiven);
}

Made DateCommandCreator::monthYearToYearCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> m = monthAt(args, 1);
    const std::optional<int> y1 = yearAt(args, 2);
    const std::optional<int> y2 = yearAt(args, 3);
    if (!what || !m || !y1 || !y2)
        return nullptr;
    return span(*what, on(1, *m, *y1), on(1, 1, *y2), StartYear::asGiven);
}

Made DateCommandCreator::yearMonthToMonthCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> y = yearAt(args, 1);
    const std::optional<int> m1 = monthAt(args, 2);
    const std::optional<int> m2 = monthAt(args, 3);
    if (!what || !y || !m1 || !m2)
        return nullptr;
    // The year belongs to the first month; a span over the turn of the year ends in the next.
    const int endYear = *m1 > *m2 ? *y + 1 : *y;
    // For 2018 with November and February the end year is 2019, and the span runs from 1 November
    // 2018 to 1 March 2019.
    return span(*what, on(1, *m1, *y), on(1, *m2 + 1, endYear), StartYear::asGiven);
}

// Like `monthToMonthCreate`, but the span starts on the named day: 15 March to May runs from 15
// March to 1 June. The day goes along into `overTheYearTurn` as well, where it helps decide
// whether the start is still to come.
Made DateCommandCreator::monthDayToMonthCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> m1 = monthAt(args, 1);
    const std::optional<int> d = dayAt(args, 2);
    const std::optional<int> m2 = monthAt(args, 3);
    if (!what || !m1 || !d || !m2)
        return nullptr;
    if (*m1 > *m2)
        return overTheYearTurn(*what, *d, *m1, *m2);
    return span(*what, on(*d, *m1, {}), on(1, *m2 + 1, {}), StartYear::mayMoveBack);
}

Made DateCommandCreator::yearToYearCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> y1 = yearAt(args, 1);
    const std::optional<int> y2 = yearAt(args, 2);
    if (!what || !y1 || !y2)
        return nullptr;
    // Both years are covered in full: 2018 to 2020 runs from 1 January 2018 to 1 January 2021.
    return span(*what, on(1, 1, *y1), on(1, 1, *y2 + 1), StartYear::asGiven);
}

Made DateCommandCreator::yearCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> y = yearAt(args, 1);
    if (!what || !y)
        return nullptr;
    // Month and day must be given as 1, because `on` would fill in today's for absent ones.
    return span(*what, on(1, 1, *y), on(1, 1, *y + 1), StartYear::asGiven);
}

Made DateCommandCreator::afterDateCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<DateComponents> day = foundDay(args, 1);
    if (!what || !day)
        return nullptr;
    // Starts at 00:00 of the found day, so that day belongs to the span, and ends at tomorrow's
    // 00:00 so that all of today does too.
    return span(*what, *day, tomorrow(), StartYear::mayMoveBack);
}

Made DateCommandCreator::afterYearCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> y = yearAt(args, 1);
    if (!what || !y)
        return nullptr;
    // Starts once the named year is over: after 2020 means from 1 January 2021. Asked in May 2024,
    // "after 2024" would start on 1 January 2025, later than tomorrow, and gives no command.
    return span(*what, on(1, 1, *y + 1), tomorrow(), StartYear::asGiven);
}

Made DateCommandCreator::afterMonthCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> m = monthAt(args, 1);
    if (!what || !m)
        return nullptr;
    // Starts on the first of the following month, so "after march" begins on 1 April. If that
    // start moves to last year, the end can still stay at tomorrow, because `twoDatesToCommand`
    // never moves it to or before the start.
    return span(*what, on(1, *m + 1, {}), tomorrow(), StartYear::mayMoveBack);
}

Made DateCommandCreator::beforeDateCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<DateComponents> day = foundDay(args, 1);
    if (!what || !day)
        return nullptr;
    // The "before" spans start on 1 January 1970, so items with an earlier time are outside them.
    // The end is 00:00 of the found day.
    return span(*what, on(1, 1, 1970), *day, StartYear::mayMoveBack);
}

Made DateCommandCreator::beforeYearCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> y = yearAt(args, 1);
    if (!what || !y)
        return nullptr;
    // Ends as the named year begins. 1970 itself gives equal bounds and still makes a command,
    // while an earlier year puts the end before the start and makes none.
    return span(*what, on(1, 1, 1970), on(1, 1, *y), StartYear::asGiven);
}

Made DateCommandCreator::beforeMonthCreate(const QString&, const Args& args)
{
    const std::optional<DateCommandWhat> what = whatOf(args);
    const std::optional<int> m = monthAt(args, 1);
    if (!what || !m)
        return nullptr;
    // Ends at 00:00 on the first of the named month, with this year filled in because the phrase
    // names none.
    return span(*what, on(1, 1, 1970), on(1, *m, {}), StartYear::mayMoveBack);
}

} // namespace trawler
