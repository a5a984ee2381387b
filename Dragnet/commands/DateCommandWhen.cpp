/*
 * Turns single query words into date values, and a finished date value into a range of seconds.
 * The word parsers come first and give a kind, a day, a unit or a number; a named kind such as
 * "today" gets its seconds only later, in `timeIntervalDateRange`, which reads the clock on each
 * call. A parser that fits reports one word used, and one that does not gives nothing.
 */
#include "Dragnet/commands/DateCommandWhen.h"

#include "Dragnet/commands/DateCommandCalendar.h"
#include "Dragnet/language/DateDetector.h"
#include "Dragnet/language/DateHelper.h"
#include "Dragnet/language/SpellOutNumber.h"

#include <QLocale>

namespace trawler {

namespace {

    constexpr int64_t OneDay = 86400;

    // Both bounds are inclusive: with 1970 and 2999, the number 2999 passes and 3000 does not. The
    // check is made on the 64-bit number before it is narrowed to `int`, so a huge number is
    // refused instead of wrapping into the range.
    std::optional<VariableParserResult> integerWithin(
        std::span<const SentenceComponent> words, int64_t lowest, int64_t highest)
    {
        if (words.empty())
            return std::nullopt;
        const std::optional<int64_t> number
            = SpellOutNumber::parseDecimal(words.front().textLowered);
        if (!number || *number < lowest || *number > highest)
            return std::nullopt;
        return VariableParserResult { int(*number), 1 };
    }

} // namespace

SecondsRange DateCommandWhen::timeIntervalDateRange() const
{
    // Read once, so that both ends of a span are counted from the same second.
    const int64_t now = DateCommandCalendar::nowSeconds();
    // Called only for the three named days, so the other kinds need no calendar lookup. In the
    // fallback, now = 100,000 gives 100,000 - 13,600 = 86,400, the start of the second UTC day.
    const auto startOfToday = [&] {
        const std::optional<QDateTime> start
            = DateCommandCalendar::startOfDay(DateCommandCalendar::dateFromSeconds(now));
        // Without a calendar, the UTC day stands in.
        return start ? DateCommandCalendar::seconds(*start) : now - (now % OneDay);
    };
    switch (when) {
    case WhenType::ever:
        return { DateCommandCalendar::distantPastSeconds,
            DateCommandCalendar::distantFutureSeconds };
    case WhenType::now:
        return { now - 60, now };
    case WhenType::recent:
        // At now = 1,000 this accepts the seconds 820 to 999.
        return { now - 180, now };
    case WhenType::today: {
        const int64_t start = startOfToday();
        return { start, start + OneDay };
    }
    case WhenType::yesterday: {
        const int64_t start = startOfToday();
        return { start - OneDay, start };
    }
    case WhenType::tomorrow: {
        const int64_t start = startOfToday();
        // If today starts at 864,000, tomorrow runs from 950,400 up to, but not including,
        // 1,036,800. Each named day begins where the one before it ends, so no second falls in two
        // of them.
        return { start + OneDay, start + 2 * OneDay };
    }
    case WhenType::specificDay:
        if (specificDay) {
            // The day begins at the stored moment itself, with no step back to midnight, so
            // whoever fills `specificDay` decides where it starts.
            const int64_t day = DateCommandCalendar::seconds(*specificDay);
            return { day, day + OneDay };
        }
        break;
    case WhenType::dateRange:
        if (dateRange) {
            return { DateCommandCalendar::seconds(dateRange->lowerBound),
                DateCommandCalendar::seconds(dateRange->upperBound) };
        }
        break;
    }
    // Reached when the day or range is missing. Equal ends make `contains` false for every second,
    // so such a value matches nothing.
    return { now, now };
}

QString DateCommandWhen::name(WhenType when)
{
    switch (when) {
    case WhenType::ever:
        return QStringLiteral("ever");
    case WhenType::now:
        return QStringLiteral("now");
    case WhenType::recent:
        return QStringLiteral("recent");
    case WhenType::today:
        return QStringLiteral("today");
    case WhenType::yesterday:
        return QStringLiteral("yesterday");
    case WhenType::tomorrow:
        return QStringLiteral("tomorrow");
    case WhenType::specificDay:
        return QStringLiteral("specificDay");
    case WhenType::dateRange:
        return QStringLiteral("dateRange");
    }
    return {};
}

QString DateCommandWhen::debugDescription() const
{
    QString text = name(when) + QStringLiteral(": ");
    // Tests the field and not the kind, so a value without a range ends after the colon, as in
    // "today: ".
    if (dateRange) {
        const QLocale locale;
        // Bounds are shown as local dates, and the upper one is printed although it is excluded: a
        // range over the whole of May reads as 1 May to 1 June.
        text += locale.toString(dateRange->lowerBound.toLocalTime().date(), QLocale::LongFormat)
            + QStringLiteral(" to ")
            + locale.toString(dateRange->upperBound.toLocalTime().date(), QLocale::LongFormat);
    }
    return text;
}

std::optional<VariableParserResult> DateCommandWhen::formattedDateVariable(
    std::span<const SentenceComponent> words)
{
    if (words.empty())
        return std::nullopt;
    const std::vector<DateFound> found
        = DateDetector::simpleDatesInString(words.front().textLowered);
    if (found.empty())
        return std::nullopt;
    // When the word holds several dates, the first one found wins.
    return VariableParserResult {
        DateCommandWhen { WhenType::specificDay, found.front().date, std::nullopt }, 1
    };
}

std::optional<VariableParserResult> DateCommandWhen::timeUnitVariable(
    std::span<const SentenceComponent> words)
{
    if (words.empty())
        return std::nullopt;
    static const std::pair<QLatin1String, CalendarUnit> units[] = {
        { QLatin1String("day"), CalendarUnit::day },
        { QLatin1String("days"), CalendarUnit::day },
        { QLatin1String("week"), CalendarUnit::weekOfYear },
        { QLatin1String("weeks"), CalendarUnit::weekOfYear },
        { QLatin1String("month"), CalendarUnit::month },
        { QLatin1String("months"), CalendarUnit::month },
        // The plural too, as the other units have theirs ("in the last 3 years").
        { QLatin1String("year"), CalendarUnit::year },
        { QLatin1String("years"), CalendarUnit::year },
    };
    const QString& word = words.front().textLowered;
    // The whole word has to match, so "weekly" is not taken for "week".
    for (const auto& [text, unit] : units) {
        if (word == text)
            return VariableParserResult { unit, 1 };
    }
    return std::nullopt;
}

std::optional<VariableParserResult> DateCommandWhen::monthVariable(
    std::span<const SentenceComponent> words)
{
    if (words.empty())
        return std::nullopt;
    const std::optional<int> month = DateHelper::shared().monthNumber(words.front().textLowered);
    if (!month)
        return std::nullopt;
    // A plain `int`, as `integerWithin` gives for years and days, so the three kinds of number can
    // be read alike.
    return VariableParserResult { *month, 1 };
}

std::optional<VariableParserResult> DateCommandWhen::yearVariable(
    std::span<const SentenceComponent> words)
{
    return integerWithin(words, 1970, 2999);
}

std::optional<VariableParserResult> DateCommandWhen::dayVariable(
    std::span<const SentenceComponent> words)
{
    // No month is known here, so 31 passes even when the phrase names a shorter month.
    return integerWithin(words, 1, 31);
}

std::optional<VariableParserResult> DateCommandWhen::fixedNamedTimeRangeVariable(
    std::span<const SentenceComponent> words)
{
    if (words.empty())
        return std::nullopt;
    static const std::pair<QLatin1String, WhenType> names[] = {
        { QLatin1String("recent"), WhenType::recent },
        { QLatin1String("today"), WhenType::today },
        { QLatin1String("yesterday"), WhenType::yesterday },
        { QLatin1String("tomorrow"), WhenType::tomorrow },
    };
    const QString& word = words.front().textLowered;
    for (const auto& [text, when] : names) {
        if (word == text)
            return VariableParserResult { DateCommandWhen { when, std::nullopt, std::nullopt }, 1 };
    }
    return std::nullopt;
}

} // namespace trawler
