/*
 * Turns a moment into text by comparing it with day boundaries worked out on a calendar, then
 * using one of two ICU formatters. The constructor builds these three objects from one
 * DateEnvironment and records the calendar's year. dateToString reads the present moment at each
 * call, so day words stay current while the recorded year does not move.
 */
#include "Dragnet/results/QWCDateFormatter.h"

#include "Dragnet/language/DateEnvironment.h"

namespace trawler {

namespace {

    icu::DateFormat::EStyle icuStyle(DateFormatterStyle style)
    {
        switch (style) {
        case DateFormatterStyle::noStyle:
            return icu::DateFormat::kNone;
        case DateFormatterStyle::shortStyle:
            return icu::DateFormat::kShort;
        case DateFormatterStyle::mediumStyle:
            return icu::DateFormat::kMedium;
        case DateFormatterStyle::longStyle:
            return icu::DateFormat::kLong;
        case DateFormatterStyle::fullStyle:
            return icu::DateFormat::kFull;
        }
        return icu::DateFormat::kNone;
    }

    std::unique_ptr<icu::DateFormat> makeFormatter(icu::DateFormat::EStyle dateStyle,
        icu::DateFormat::EStyle timeStyle, const DateEnvironment& environment)
    {
        std::unique_ptr<icu::DateFormat> formatter(
            icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, environment.locale()));
        // The formatter takes ownership of the raw time zone pointer, hence the release.
        if (formatter)
            formatter->adoptTimeZone(environment.makeTimeZone().release());
        return formatter;
    }

    template <class T> std::unique_ptr<T> cloned(const std::unique_ptr<T>& original)
    {
        return original ? std::unique_ptr<T>(original->clone()) : nullptr;
    }

    QString text(const icu::UnicodeString& string)
    {
        // Both classes hold UTF-16, so the units carry over unconverted; the QString copies them
        // and outlives the ICU string.
        return QString(reinterpret_cast<const QChar*>(string.getBuffer()), string.length());
    }

    QString format(const icu::DateFormat* formatter, UDate date)
    {
        if (!formatter)
            return {};
        icu::UnicodeString formatted;
        formatter->format(date, formatted);
        return text(formatted);
    }

    // The start of the day `offset` days after the present one.
    UDate startOfDay(icu::Calendar& calendar, UDate now, int offset)
    {
        UErrorCode status = U_ZERO_ERROR;
        calendar.setTime(now, status);
        calendar.set(UCAL_HOUR_OF_DAY, 0);
        calendar.set(UCAL_MINUTE, 0);
        calendar.set(UCAL_SECOND, 0);
        calendar.set(UCAL_MILLISECOND, 0);
        // Whole calendar days are added, not 24-hour spans, so the result stays at the day's start
        // when a clock change makes a day 23 or 25 hours long.
        calendar.add(UCAL_DATE, offset, status);
        const UDate start = calendar.getTime(status);
        // After an ICU error the boundary is `now`; if that happens to all four, every range in
        // dateToString is empty and no day word is used.
        return U_SUCCESS(status) ? start : now;
    }

} // namespace

QWCDateFormatter::QWCDateFormatter(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle)
{
    const DateEnvironment environment = DateEnvironment::current();
    dateFormatter = makeFormatter(icuStyle(dateStyle), icuStyle(timeStyle), environment);
    timeFormatter = makeFormatter(icu::DateFormat::kNone, icu::DateFormat::kShort, environment);
    calendarCurrent = environment.makeCalendar();
    // Without a calendar thisYear stays 0 and dateToString neither picks a day word nor removes a
    // year.
    if (calendarCurrent) {
        UErrorCode status = U_ZERO_ERROR;
        thisYear = calendarCurrent->get(UCAL_YEAR, status);
    }
}

QWCDateFormatter::QWCDateFormatter(const QWCDateFormatter& other)
    : dateFormatter(cloned(other.dateFormatter))
    , timeFormatter(cloned(other.timeFormatter))
    , calendarCurrent(cloned(other.calendarCurrent))
    , thisYear(other.thisYear)
{
}

QWCDateFormatter& QWCDateFormatter::operator=(const QWCDateFormatter& other)
{
    // The temporary picks the move assignment, so this does not call itself, and the old members
    // stay until the copy is complete.
    if (this != &other)
        *this = QWCDateFormatter(other);
    return *this;
}

QWCDateFormatter::~QWCDateFormatter() = default;

QString QWCDateFormatter::dateToString(double secondsSince1970) const
{
    // ICU counts milliseconds: 1700000000 seconds become 1700000000000.
    const UDate date = secondsSince1970 * 1000.0;
    if (calendarCurrent) {
        // setTime and set change a calendar, so a clone is used and this const method leaves the
        // member as it was.
        const std::unique_ptr<icu::Calendar> calendar(calendarCurrent->clone());
        const UDate now = DateEnvironment::nowUDate();
        const UDate yesterday = startOfDay(*calendar, now, -1);
        const UDate today = startOfDay(*calendar, now, 0);
        const UDate tomorrow = startOfDay(*calendar, now, 1);
        const UDate dayAfterTomorrow = startOfDay(*calendar, now, 2);
        // Each range includes its start and excludes its end, so midnight exactly belongs to the
        // day it begins.
        const char* dayWords = date >= today && date < tomorrow ? "Today at "
            : date >= yesterday && date < today                 ? "Yesterday at "
            : date >= tomorrow && date < dayAfterTomorrow       ? "Tomorrow at "
                                                                : nullptr;
        if (dayWords)
            return QLatin1String(dayWords) + format(timeFormatter.get(), date);
    }

    QString formatted = format(dateFormatter.get(), date);
    if (!calendarCurrent)
        return formatted;
    const std::unique_ptr<icu::Calendar> calendar(calendarCurrent->clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(date, status);
    const int year = calendar->get(UCAL_YEAR, status);
    if (U_FAILURE(status) || year != thisYear)
        return formatted;
    // The year between blanks goes; so does the year with the comma by which these date texts
    // join a medium or short date to its time (elsewhere written " at "), so "Nov 14, 2023,
    // 9:41 AM" reads "Nov 14, 9:41 AM". A year at the end of the text stays.
    const QString yearText = QString::number(year);
    // With 2023 as the recorded year, "14 Nov 2023 at 9:41" becomes "14 Nov at 9:41"; one blank is
    // put back so the words stay apart.
    formatted.replace(u' ' + yearText + u' ', QStringLiteral(" "));
    formatted.replace(u' ' + yearText + QStringLiteral(", "), QStringLiteral(" "));
    return formatted;
}

} // namespace trawler
