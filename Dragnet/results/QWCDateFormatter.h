#pragma once

#include <QString>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>

namespace trawler {

// The styles of the system's date and time texts (the locale decides what each looks like).
enum class DateFormatterStyle { noStyle, shortStyle, mediumStyle, longStyle, fullStyle };

// The date text of the result lists: "Today at ", "Yesterday at " or "Tomorrow at " and the short
// time for the three days around the present day, otherwise the date in the chosen styles with
// the current year left out. The locale, the time zone and the present moment are those of
// `DateEnvironment` (so tests move them); the year counted as current is the one of the moment
// the formatter was made. Not to be shared between threads.
class QWCDateFormatter {
public:
    QWCDateFormatter(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle);
    QWCDateFormatter(const QWCDateFormatter& other);
    QWCDateFormatter& operator=(const QWCDateFormatter& other);
    QWCDateFormatter(QWCDateFormatter&&) noexcept = default;
    QWCDateFormatter& operator=(QWCDateFormatter&&) noexcept = default;
    ~QWCDateFormatter();

    // The text for a moment given in seconds since 1970-01-01 00:00 UTC.
    QString dateToString(double secondsSince1970) const;

private:
    std::unique_ptr<icu::DateFormat> dateFormatter;
    std::unique_ptr<icu::DateFormat> timeFormatter;
    std::unique_ptr<icu::Calendar> calendarCurrent;
    int thisYear = 0;
};

} // namespace trawler
