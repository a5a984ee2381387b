/*
 * Supplies the locale, time zone, calendar and present moment for date computations, and lets a
 * scope replace the locale and zone for the whole process. `current` answers with the active
 * override or else with ICU's defaults, and the other members work on the values it returned. An
 * override carries a ready DateHelper, so names and settings change together. One mutex guards the
 * override, while the calendar cache is per thread and needs no lock.
 */
#include "Dragnet/language/DateEnvironment.h"

#include "Dragnet/language/DateHelper.h"
#include "Platform/Services.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace trawler {

namespace {

    struct Override {
        DateEnvironment environment;
        std::shared_ptr<const DateHelper> helper;
    };

    std::mutex& overrideMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    // Touch the returned reference only while holding overrideMutex.
    std::optional<Override>& activeOverride()
    {
        static std::optional<Override> active;
        return active;
    }

    QString qStringFromUnicode(const icu::UnicodeString& text)
    {
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }

    icu::UnicodeString unicodeFromQString(const QString& text)
    {
        return icu::UnicodeString(
            reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    }

} // namespace

// Returns a shared pointer taken under the lock, so the helper stays alive for the caller even if
// the scope ends meanwhile. Null means that no override is active.
std::shared_ptr<const DateHelper> overriddenDateHelper()
{
    std::lock_guard lock(overrideMutex());
    const auto& active = activeOverride();
    return active ? active->helper : nullptr;
}

DateEnvironment DateEnvironment::current()
{
    {
        std::lock_guard lock(overrideMutex());
        if (const auto& active = activeOverride())
            return active->environment;
    }
    DateEnvironment made;
    made.localeId = icu::Locale::getDefault().getName();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    if (zone)
        zone->getID(id);
    made.timeZoneId = qStringFromUnicode(id);
    return made;
}

icu::Locale DateEnvironment::locale() const
{
    return icu::Locale::createFromName(localeId.c_str());
}

std::unique_ptr<icu::TimeZone> DateEnvironment::makeTimeZone() const
{
    // An unknown id gives ICU's "Etc/Unknown" zone, which behaves as GMT.
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(unicodeFromQString(timeZoneId)));
}

std::unique_ptr<icu::Calendar> DateEnvironment::makeCalendar() const
{
    // Making a calendar reads the zone's rules and the locale's calendar data, which costs far
    // more than copying one; a query full of date phrases asks for dozens. So each thread keeps
    // a calendar per locale and zone, never changes it, and hands out copies.
    struct Made {
        std::string localeId;
        QString timeZoneId;
        std::unique_ptr<icu::Calendar> calendar;
    };
    thread_local std::vector<Made> made;
    auto found = std::find_if(made.begin(), made.end(), [&](const Made& known) {
        return known.localeId == localeId && known.timeZoneId == timeZoneId;
    });
    UErrorCode status = U_ZERO_ERROR;
    if (found == made.end()) {
        // ICU takes ownership of the zone, hence `release`.
        std::unique_ptr<icu::Calendar> calendar(
            icu::Calendar::createInstance(makeTimeZone().release(), locale(), status));
        if (U_FAILURE(status) || !calendar)
            return nullptr;
        constexpr size_t mostKept = 8;
        // Drops the entry made first, not the one used least recently: a ninth locale and zone
        // pair pushes out the first.
        if (made.size() == mostKept)
            made.erase(made.begin());
        made.push_back({ localeId, timeZoneId, std::move(calendar) });
        // Looked up again because erase and push_back invalidate the earlier iterator.
        found = std::prev(made.end());
    }
    std::unique_ptr<icu::Calendar> calendar(found->calendar->clone());
    if (!calendar)
        return nullptr;
    // The kept calendar still stands at the moment it was made, so each copy is moved to the
    // present.
    calendar->setTime(nowUDate(), status);
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

// The clock counts in seconds and ICU in milliseconds: 1.5 becomes 1500.
UDate DateEnvironment::nowUDate() { return platform::services().clock->wallTime() * 1000.0; }

QDateTime dateFromUDate(UDate date)
{
    // Rounds towards the past on both sides of 1970: -0.5 becomes -1, where a plain cast would
    // give 0. UTC is only how the instant is expressed.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(date)), Qt::UTC);
}

UDate udateFromDate(const QDateTime& date) { return UDate(date.toMSecsSinceEpoch()); }

struct ScopedDateEnvironment::Saved {
    std::optional<Override> previous;
};

ScopedDateEnvironment::ScopedDateEnvironment(DateEnvironment environment)
    : saved_(std::make_unique<Saved>())
{
    // The names are made before the lock is taken, so other threads do not wait for ICU, and an
    // exception here leaves the old override in force.
    Override replacement { environment, std::make_shared<const DateHelper>(environment) };
    std::lock_guard lock(overrideMutex());
    saved_->previous = std::move(activeOverride());
    activeOverride() = std::move(replacement);
}

// Puts back what this scope found on entry, so nested scopes must end in the reverse order of
// their making.
ScopedDateEnvironment::~ScopedDateEnvironment()
{
    std::lock_guard lock(overrideMutex());
    activeOverride() = std::move(saved_->previous);
}

} // namespace trawler
