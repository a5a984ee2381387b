#include "Dragnet/language/SpellOutNumber.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>
#include <utility>
#include <vector>

namespace trawler {

namespace {

    // What the spell-out rules of one locale need per keystroke, made once per thread and
    // locale: making a rule-based formatter parses the locale's whole rule set.
    struct SpellOutRules {
        std::unique_ptr<icu::RuleBasedNumberFormat> formatter;
        bool english = false;
        // The words that multiply what stands before them ("hundred", "thousand", ...), as the
        // last word of the formatted powers of ten.
        std::vector<std::pair<QString, int64_t>> multipliers;
    };

    QString format(icu::RuleBasedNumberFormat& formatter, int64_t value)
    {
        icu::UnicodeString text;
        formatter.format(value, text);
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }

    // The words of a number as typed: lower case, split at blanks and hyphens, without the
    // invisible formatting marks some locales' rules write (German soft hyphens).
    QStringList wordsOf(QString text)
    {
        static const QRegularExpression separators(QStringLiteral("[\\s\\-\u2010\u2011]+"));
        static const QRegularExpression marks(QStringLiteral("\\p{Cf}"));
        return text.remove(marks).toLower().split(separators, Qt::SkipEmptyParts);
    }

    SpellOutRules* spellOutRules()
    {
        thread_local std::string cachedLocale;
        thread_local std::unique_ptr<SpellOutRules> cached;
        const icu::Locale& locale = icu::Locale::getDefault();
        const std::string name = locale.getName();
        if (!cached || cachedLocale != name) {
            cachedLocale = name;
            cached.reset();
            UErrorCode status = U_ZERO_ERROR;
            auto formatter
                = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, locale, status);
            if (U_FAILURE(status))
                return nullptr;
            auto rules = std::make_unique<SpellOutRules>();
            rules->english = std::strcmp(locale.getLanguage(), "en") == 0;
            constexpr int64_t powers[] = { 100, 1'000, 1'000'000, 1'000'000'000, 1'000'000'000'000,
                1'000'000'000'000'000, 1'000'000'000'000'000'000 };
            for (const int64_t power : powers) {
                const QStringList words = wordsOf(format(*formatter, power));
                if (words.size() > 1)
                    rules->multipliers.emplace_back(words.back(), power);
            }
            rules->formatter = std::move(formatter);
            cached = std::move(rules);
        }
        return cached.get();
    }

    // What ICU reads the whole text as, fraction dropped toward zero.
    std::optional<int64_t> icuParse(icu::RuleBasedNumberFormat& formatter, const QString& text)
    {
        const icu::UnicodeString source(
            reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        icu::Formattable number;
        icu::ParsePosition position(0);
        formatter.parse(source, number, position);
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

    // ICU's reading only when writing that number gives the same words: its lenient parse
    // joins words that make no number together ("twenty one" reads as 2001, "one two" as 102).
    std::optional<int64_t> exactParse(SpellOutRules& rules, const QString& text)
    {
        const std::optional<int64_t> value = icuParse(*rules.formatter, text);
        if (value && wordsOf(format(*rules.formatter, *value)) == wordsOf(text))
            return value;
        return std::nullopt;
    }

    // The words of a number as people type them: units after tens ("twenty one"), a group
    // before "hundred", groups before ever smaller multipliers ("two thousand five"), and in
    // English "a" for one before a multiplier and "and" between parts.
    std::optional<int64_t> composedParse(SpellOutRules& rules, const QStringList& words)
    {
        int64_t total = 0;
        int64_t group = 0;
        int64_t lastMultiplier = INT64_MAX;
        bool pendingAnd = false;
        bool any = false;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString& word = words[i];
            const auto multiplier = std::find_if(rules.multipliers.begin(), rules.multipliers.end(),
                [&](const auto& entry) { return entry.first == word; });
            if (multiplier != rules.multipliers.end()) {
                const int64_t m = multiplier->second;
                if (group == 0 || pendingAnd)
                    return std::nullopt;
                if (m == 100) {
                    if (group >= 100)
                        return std::nullopt;
                    group *= 100;
                } else {
                    if (m >= lastMultiplier || group >= 1000 || total > INT64_MAX - group * m
                        || group > INT64_MAX / m)
                        return std::nullopt;
                    total += group * m;
                    group = 0;
                    lastMultiplier = m;
                }
                any = true;
                continue;
            }
            if (rules.english && word == u"and") {
                if (!any || pendingAnd)
                    return std::nullopt;
                pendingAnd = true;
                continue;
            }
            std::optional<int64_t> value;
            if (rules.english && (word == u"a" || word == u"an")) {
                // Only as the count of a multiplier that follows: "a hundred", "a thousand".
                const bool beforeMultiplier = i + 1 < words.size()
                    && std::any_of(rules.multipliers.begin(), rules.multipliers.end(),
                        [&](const auto& entry) { return entry.first == words[i + 1]; });
                if (!beforeMultiplier || group != 0)
                    return std::nullopt;
                value = 1;
            } else {
                value = exactParse(rules, word);
            }
            if (!value || *value < 0 || *value >= 1000)
                return std::nullopt;
            pendingAnd = false;
            // What may follow the group so far: anything after nothing or after hundreds,
            // units after a multiple of ten from twenty on, nothing after units or teens. Zero
            // stands only alone, which the exact reading covers.
            bool fits = false;
            if (*value == 0)
                fits = false;
            else if (group == 0 || group % 100 == 0)
                fits = group == 0 || *value < 100;
            else if (group % 10 == 0 && group % 100 >= 20)
                fits = *value < 10;
            if (!fits)
                return std::nullopt;
            group += *value;
            any = true;
        }
        if (!any || pendingAnd)
            return std::nullopt;
        if (total > INT64_MAX - group)
            return std::nullopt;
        return total + group;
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
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // Reading spelled-out words is slow (tens of microseconds a word) and the recogniser asks
    // about the same words again and again while a long query is parsed: each thread keeps
    // what it was told, per locale, up to a bound.
    struct Memo {
        std::string locale;
        QHash<QString, std::optional<int64_t>> answers;
    };
    constexpr qsizetype mostRememberedWords = 4096;
    thread_local Memo memo;
    const std::string locale = icu::Locale::getDefault().getName();
    if (memo.locale != locale || memo.answers.size() >= mostRememberedWords) {
        memo.answers.clear();
        memo.locale = locale;
    }
    if (const auto known = memo.answers.constFind(text); known != memo.answers.constEnd())
        return *known;
    const std::optional<int64_t> answer = parseUncached(text);
    memo.answers.insert(text, answer);
    return answer;
}

std::optional<int64_t> SpellOutNumber::parseUncached(const QString& text)
{
    SpellOutRules* rules = spellOutRules();
    if (!rules)
        return std::nullopt;
    if (const std::optional<int64_t> value = exactParse(*rules, text))
        return value;
    return composedParse(*rules, wordsOf(text));
}

} // namespace trawler
