/*
 * Picks numeric dates out of a text by splitting it into words, reading the positive integers and
 * sorting them into year, month and day slots. A filled set of slots is checked by a strict ICU
 * parser and then cleared for the next date. A month and day left over at the end take the current
 * year. The ICU tools are kept per thread and shared between calls, so the word breaker must be
 * given its text anew on each call.
 */
#include "Dragnet/language/DateDetector.h"

#include "Dragnet/language/DateComponents.h"
#include "Dragnet/language/DateEnvironment.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unicode/brkiter.h>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

namespace trawler {

namespace {

    // Formatters and the word breaker are costly to make and the detector runs while a query is
    // parsed on every keystroke, so each thread keeps one set per locale and time zone.
    struct DetectorTools {
        // True when the locale's short date begins with the day; decides where a number that could
        // be either goes.
        bool dayFirst = false;
        std::unique_ptr<icu::SimpleDateFormat> parser;
        std::unique_ptr<icu::BreakIterator> words;
    };

    // A pattern such as "dd.MM.yy" gives true, "M/d/yy" gives false. A pattern that starts with
    // the year, or a format whose pattern cannot be read, also counts as month first.
    bool shortPatternStartsWithDay(const icu::Locale& locale)
    {
        std::unique_ptr<icu::DateFormat> shortStyle(
            icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
        auto* simple = dynamic_cast<icu::SimpleDateFormat*>(shortStyle.get());
        if (!simple)
            return false;
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        return !pattern.isEmpty() && pattern.charAt(0) == u'd';
    }

    std::unique_ptr<icu::SimpleDateFormat> makeParser(const DateEnvironment& environment)
    {
        UErrorCode status = U_ZERO_ERROR;
        // The text to parse is built here from ASCII digits, so the parser reads Latin digits
        // whatever numbering system the locale prefers.
        icu::Locale locale = environment.locale();
        locale.setKeywordValue("numbers", "latn", status);
        // Reset because the constructor below would refuse to work with a status that had already
        // failed; without the keyword the parser is still made.
        status = U_ZERO_ERROR;
        auto parser = std::make_unique<icu::SimpleDateFormat>(u"y-M-d", locale, status);
        if (U_FAILURE(status))
            return nullptr;
        std::unique_ptr<icu::Calendar> calendar = environment.makeCalendar();
        if (!calendar)
            return nullptr;
        // The parser takes ownership, hence `release`. This has to come before setLenient, as ICU
        // keeps the leniency in the calendar and a later swap would lose it. The calendar also
        // brings the user's zone, so a parsed day means midnight there.
        parser->adoptCalendar(calendar.release());
        // Strict: a month or day the calendar does not have is refused, not carried over.
        parser->setLenient(false);
        return parser;
    }

    // The pointer stays valid as the cache grows, because std::map does not move its entries, but
    // it belongs to the calling thread. Null means that some tool could not be made; such a set is
    // not stored, so the next call tries again.
    DetectorTools* toolsFor(const DateEnvironment& environment)
    {
        thread_local std::map<std::string, DetectorTools> cache;
        const std::string key = environment.localeId + '|' + environment.timeZoneId.toStdString();
        auto found = cache.find(key);
        if (found != cache.end())
            return &found->second;
        DetectorTools tools;
        const icu::Locale locale = environment.locale();
        tools.dayFirst = shortPatternStartsWithDay(locale);
        tools.parser = makeParser(environment);
        UErrorCode status = U_ZERO_ERROR;
        tools.words.reset(icu::BreakIterator::createWordInstance(locale, status));
        if (U_FAILURE(status) || !tools.parser || !tools.words)
            return nullptr;
        return &cache.emplace(key, std::move(tools)).first->second;
    }

    // A decimal integer: an optional sign and ASCII digits only, within range.
    std::optional<long long> readInteger(QStringView token)
    {
        qsizetype index = 0;
        bool negative = false;
        if (!token.isEmpty() && (token[0] == u'+' || token[0] == u'-')) {
            negative = token[0] == u'-';
            index = 1;
        }
        // Covers both an empty token and a lone sign, such as the dashes between the numbers in
        // "25-12-18".
        if (index == token.size())
            return std::nullopt;
        long long value = 0;
        for (; index < token.size(); ++index) {
            const char16_t c = token[index].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            // Tests before multiplying, so the sum cannot overflow. With 922337203685477580 read
            // so far, a 7 still fits and an 8 is refused. The value stays at or below the maximum,
            // which makes the negation at the end harmless too.
            if (value > (std::numeric_limits<long long>::max() - (c - u'0')) / 10)
                return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        return negative ? -value : value;
    }

    std::optional<QDateTime> parseDay(
        const icu::SimpleDateFormat& parser, long long year, long long month, long long day)
    {
        const QString text = QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day);
        const icu::UnicodeString unicode(
            reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        icu::ParsePosition position(0);
        const UDate date = parser.parse(unicode, position);
        // The whole text must be used up, and a day the calendar lacks, such as 2018-2-30, sets
        // the error index.
        if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length())
            return std::nullopt;
        return dateFromUDate(date);
    }

    // The parts of the date being put together. `unambiguousPartSeen` turns true once a year is
    // placed or a number from 13 to 31 has been taken as the day.
    struct Slots {
        std::optional<long long> year;
        std::optional<long long> month;
        std::optional<long long> day;
        bool unambiguousPartSeen = false;

        void clear() { *this = Slots {}; }
    };

    // Two-digit years fall in this century: 18 becomes 2018 and 99 becomes 2099, while 100 stays
    // 100.
    long long fullYear(long long n) { return n <= 99 ? n + 2000 : n; }

    // Puts one positive number into a slot; the order of the tests matters. With month first,
    // "12/25/2018" goes: 12 to month, 25 to day as it is too big for a month, and 2018 to year as
    // the third number. `numberCount` counts numbers over the whole text, not per date.
    void place(Slots& slots, long long n, int numberCount, bool dayFirst)
    {
        if (numberCount == 3 && !slots.year) {
            slots.year = fullYear(n);
            slots.unambiguousPartSeen = true;
        } else if (n >= 32) {
            slots.year = fullYear(n);
            slots.unambiguousPartSeen = true;
        } else if (n >= 13 && !slots.unambiguousPartSeen) {
            slots.unambiguousPartSeen = true;
            // The earlier number was taken for the day, but this one cannot be a month, so the two
            // swap roles. With day first, "12 25" puts 12 in day, then moves it to month and makes
            // 25 the day.
            if (slots.day)
                slots.month = slots.day;
            slots.day = n;
        } else if (slots.day && slots.month) {
            // Here n is below 32, so 2000 can be added straight away. In "12/25/2018 5/6/7" the 7
            // is the sixth number, finds day and month filled, and becomes 2007.
            slots.year = n + 2000;
            slots.unambiguousPartSeen = true;
        } else if (dayFirst) {
            (slots.day ? slots.month : slots.day) = n;
        } else {
            (slots.month ? slots.day : slots.month) = n;
        }
    }

} // namespace

std::vector<DateFound> DateDetector::simpleDatesInString(const QString& text)
{
    std::vector<DateFound> found;
    // Dates are read only from numbers above 0 written in ASCII digits: a text without such a
    // digit holds none, and most words a query is searched for are such texts.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c >= u'1' && c <= u'9'; }))
        return found;
    const DateEnvironment environment = DateEnvironment::current();
    DetectorTools* tools = toolsFor(environment);
    if (!tools || text.isEmpty())
        return found;

    const icu::UnicodeString unicode(
        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    // The breaker refers to this string instead of copying it, so `unicode` is a named local that
    // lives through the loop.
    tools->words->setText(unicode);
    Slots slots;
    int numberCount = 0;
    int32_t start = tools->words->first();
    for (int32_t end = tools->words->next(); end != icu::BreakIterator::DONE;
         start = end, end = tools->words->next()) {
        // ICU's boundaries and QString's positions both count UTF-16 units, so the offsets carry
        // over unchanged.
        const std::optional<long long> n = readInteger(QStringView(text).mid(start, end - start));
        // Words, spaces and separators leave the slots alone, so numbers with other text between
        // them can still form one date.
        if (!n || *n <= 0)
            continue;
        ++numberCount;
        place(slots, *n, numberCount, tools->dayFirst);
        if (slots.unambiguousPartSeen && slots.year && slots.month && slots.day) {
            if (auto date = parseDay(*tools->parser, *slots.year, *slots.month, *slots.day))
                found.push_back({ *date });
            // Cleared even when the parser refused the date, so its parts do not leak into the
            // next one.
            slots.clear();
        }
    }
    // The year is missing here, since a full set would have been cleared in the loop. The current
    // year is used as it is: "12 25" read in May gives the coming December.
    if (slots.month && slots.day) {
        const std::optional<int> year = DateComponents::nowComponents().year;
        if (year) {
            if (auto date = parseDay(*tools->parser, *year, *slots.month, *slots.day))
                found.push_back({ *date });
        }
    }
    return found;
}

} // namespace trawler
