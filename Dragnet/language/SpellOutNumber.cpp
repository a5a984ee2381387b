#include "Dragnet/language/SpellOutNumber.h"

#include <cmath>
#include <memory>
#include <string>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

namespace trawler {

namespace {

    // Making a rule-based formatter parses the locale's whole rule set, far too slow per
    // keystroke, so each thread keeps the one for the locale last asked for.
    icu::RuleBasedNumberFormat* spellOutFormatter()
    {
        thread_local std::string cachedLocale;
        thread_local std::unique_ptr<icu::RuleBasedNumberFormat> cached;
        const icu::Locale& locale = icu::Locale::getDefault();
        const std::string name = locale.getName();
        if (!cached || cachedLocale != name) {
            UErrorCode status = U_ZERO_ERROR;
            auto formatter
                = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, locale, status);
            if (U_FAILURE(status))
                formatter.reset();
            cached = std::move(formatter);
            cachedLocale = name;
        }
        return cached.get();
    }

} // namespace

std::optional<int64_t> SpellOutNumber::parseDecimal(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < (INT64_MIN + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == INT64_MIN)
        return std::nullopt;
    return -value;
}

std::optional<int64_t> SpellOutNumber::parse(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    icu::RuleBasedNumberFormat* formatter = spellOutFormatter();
    if (!formatter)
        return std::nullopt;
    const icu::UnicodeString source(
        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    icu::Formattable number;
    icu::ParsePosition position(0);
    formatter->parse(source, number, position);
    if (position.getIndex() != source.length() || position.getErrorIndex() >= 0)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (number.getType() == icu::Formattable::kLong
        || number.getType() == icu::Formattable::kInt64) {
        const int64_t whole = number.getInt64(status);
        if (U_SUCCESS(status))
            return whole;
        status = U_ZERO_ERROR;
    }
    const double value = number.getDouble(status);
    if (U_FAILURE(status) || !std::isfinite(value))
        return std::nullopt;
    const double truncated = std::trunc(value);
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
        return std::nullopt;
    return int64_t(truncated);
}

} // namespace trawler
