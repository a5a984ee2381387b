#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <string>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace trawler {

class DateHelper;

// The user's calendar settings that every date computation works in: the locale (which also
// names the calendar, as in "th_TH@calendar=buddhist"), the time zone and the present moment.
// The locale and the zone are those of ICU's defaults unless a `ScopedDateEnvironment` replaces
// them; the present moment is always the wall time of `platform::services().clock`, so tests
// move it with a fake clock.
struct DateEnvironment {
    std::string localeId; // ICU locale id, such as "en_US" or "de_DE"
    QString timeZoneId; // IANA id, such as "Europe/Berlin"

    // The environment in force on this call: the innermost override, else ICU's defaults.
    static DateEnvironment current();

    icu::Locale locale() const;
    std::unique_ptr<icu::TimeZone> makeTimeZone() const;
    // The user's calendar for the locale and zone, set to the present moment. Null only when ICU
    // cannot make a calendar at all.
    std::unique_ptr<icu::Calendar> makeCalendar() const;

    // The present moment in ICU's unit (milliseconds since 1970).
    static UDate nowUDate();
};

// Converts between ICU's instants and the dates the rest of the program passes around.
QDateTime dateFromUDate(UDate date);
UDate udateFromDate(const QDateTime& date);

// Puts a locale and a time zone in force for its lifetime (tests). While it lives,
// `DateHelper::shared()` answers with names made for this locale.
class ScopedDateEnvironment {
public:
    explicit ScopedDateEnvironment(DateEnvironment environment);
    ~ScopedDateEnvironment();
    ScopedDateEnvironment(const ScopedDateEnvironment&) = delete;
    ScopedDateEnvironment& operator=(const ScopedDateEnvironment&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace trawler
