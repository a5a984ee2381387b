/*
 * Reads sizes such as "1.5 gb" out of a query and compares files with them. fileSize parses the
 * words into an integer, a unit and a count of fraction digits, and accepts the amount only when
 * it is a whole number of bytes that fits 64 bits; create then builds the command from these parts
 * and the key. The command computes in 128 bits and saturates where parsing would refuse. It gives
 * the search arguments a byte range, and tests a result by comparing its size with the full
 * amount.
 */
#include "Dragnet/commands/SizeCommand.h"

#include "Dragnet/language/SpellOutNumber.h"
#include "Dragnet/store/SearchResult.h"

#include <QHash>
#include <limits>
#include <memory>
#include <string>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

namespace trawler {

namespace {

    constexpr int64_t Int64Max = std::numeric_limits<int64_t>::max();
    constexpr int64_t Int64Min = std::numeric_limits<int64_t>::min();
    // Beyond every size a file can have plus the largest unit, and far inside 128 bits.
    constexpr ByteCount128 Saturation = ByteCount128(1000000000000000000LL) * 1000000000000LL;

    ByteCount128 powerOfTen(int exponent)
    {
        ByteCount128 result = 1;
        for (int i = 0; i < exponent; ++i)
            result *= 10;
        return result;
    }

    int64_t clampedToInt64(ByteCount128 value)
    {
        if (value > Int64Max)
            return Int64Max;
        if (value < Int64Min)
            return Int64Min;
        return int64_t(value);
    }

    // value x 1000^k / 10^fractionDigits, held within +-Saturation.
    ByteCount128 saturatedByteCount(int64_t value, SizeUnits units, int fractionDigits)
    {
        ByteCount128 product = 0;
        // The largest units can pass even 128 bits: 10^15 yb would be 10^39 bytes. The unit's
        // factor is positive, so the sign of the value tells which end to take.
        if (__builtin_mul_overflow(ByteCount128(value), units.multiplier(), &product))
            return value < 0 ? -Saturation : Saturation;
        // Dividing after multiplying keeps the fraction: 1.5 kb is 15 with one fraction digit, and
        // 15 x 1000 / 10 gives 1500, while dividing first would give 1000. What is left below one
        // byte is cut off.
        product /= powerOfTen(std::clamp(fractionDigits, 0, 30));
        return std::clamp(product, -Saturation, Saturation);
    }

    // The decimal separator of the user's language besides ".", when it has another one.
    QChar localeDecimalSeparator()
    {
        thread_local std::string cachedLocale;
        thread_local QChar cached = u'.';
        const icu::Locale& locale = icu::Locale::getDefault();
        // The symbols are loaded again only when the default locale changes. The name is stored
        // before loading, so a locale whose symbols fail stays at "." and is not tried again on
        // each call.
        if (cachedLocale != locale.getName()) {
            cachedLocale = locale.getName();
            cached = u'.';
            UErrorCode status = U_ZERO_ERROR;
            const icu::DecimalFormatSymbols symbols(locale, status);
            if (U_SUCCESS(status)) {
                const icu::UnicodeString separator
                    = symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
                if (separator.length() == 1)
                    cached = QChar(separator.charAt(0));
            }
        }
        return cached;
    }

    bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    bool holdsDigit(const QString& text) { return std::any_of(text.begin(), text.end(), isDigit); }

    QString amountText(int64_t value, int fractionDigits)
    {
        if (fractionDigits <= 0)
            return QString::number(value);
        // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose
        // magnitude has no signed form.
        const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
        QString digits = QString::number(magnitude);
        // Zeros in front leave at least one digit before the point: 5 with two fraction digits
        // becomes "005", then "0.05".
        if (digits.size() <= fractionDigits)
            digits = QString(fractionDigits - digits.size() + 1, u'0') + digits;
        digits.insert(digits.size() - fractionDigits, u'.');
        return value < 0 ? u'-' + digits : digits;
    }

    struct SpelledNumber {
        int64_t number = 0;
        qsizetype words = 0;
    };

    // The longest run of leading words (of `count`, the word at an index given by `wordAt`)
    // that reads as a number. A shorter run may not read while a longer one does ("a" alone is
    // no number, "a hundred" is), so the run grows past an unreadable phrase by up to two words
    // ("one hundred and five"); the words after that are never read.
    template <class WordAt>
    std::optional<SpelledNumber> longestSpelledNumber(qsizetype count, const WordAt& wordAt)
    {
        constexpr qsizetype unreadableWordsAllowed = 2;
        QString phrase;
        std::optional<int64_t> last;
        qsizetype used = 0;
        // The limit counts from the last phrase that read: with used at 1, phrases of 2, 3 and 4
        // words are tried, and the loop ends before 5 unless one of them reads.
        for (qsizetype taken = 1; taken <= count && taken - used <= unreadableWordsAllowed + 1;
             ++taken) {
            const QString& word = wordAt(taken - 1);
            // Digits are read by `splitNumberAndWord`, which keeps a fraction that the spell-out
            // rules would drop ("1.5" would read as 1).
            if (holdsDigit(word))
                break;
            phrase = taken == 1 ? word : phrase + u' ' + word;
            if (const std::optional<int64_t> value = SpellOutNumber::parse(phrase)) {
                // Moved just when a phrase reads, so words tried in vain stay for the caller:
                // "five kb" uses one word and leaves "kb" as the unit.
                last = value;
                used = taken;
            }
        }
        if (!last)
            return std::nullopt;
        return SpelledNumber { *last, used };
    }

} // namespace

std::optional<SizeUnits> SizeUnits::fromString(const QString& word)
{
    static const QHash<QString, SizeUnits::Value> units {
        { QStringLiteral("bytes"), bytes },
        { QStringLiteral("b"), bytes },
        { QStringLiteral("k"), kilobytes },
        { QStringLiteral("kb"), kilobytes },
        { QStringLiteral("kilobytes"), kilobytes },
        { QStringLiteral("kilobyte"), kilobytes },
        { QStringLiteral("m"), megabytes },
        { QStringLiteral("mb"), megabytes },
        { QStringLiteral("megabytes"), megabytes },
        { QStringLiteral("megabyte"), megabytes },
        { QStringLiteral("g"), gigabytes },
        { QStringLiteral("gb"), gigabytes },
        { QStringLiteral("gigabytes"), gigabytes },
        { QStringLiteral("gigabyte"), gigabytes },
        { QStringLiteral("t"), terabytes },
        { QStringLiteral("tb"), terabytes },
        { QStringLiteral("terabytes"), terabytes },
        { QStringLiteral("terabyte"), terabytes },
        { QStringLiteral("p"), petabytes },
        { QStringLiteral("pb"), petabytes },
        { QStringLiteral("petabytes"), petabytes },
        { QStringLiteral("petabyte"), petabytes },
        { QStringLiteral("e"), exabyte },
        { QStringLiteral("eb"), exabyte },
        { QStringLiteral("exabytes"), exabyte },
        { QStringLiteral("exabyte"), exabyte },
        { QStringLiteral("z"), zettabyte },
        { QStringLiteral("zb"), zettabyte },
        { QStringLiteral("zettabytes"), zettabyte },
        { QStringLiteral("zettabyte"), zettabyte },
        { QStringLiteral("y"), yottabyte },
        { QStringLiteral("yb"), yottabyte },
        { QStringLiteral("yottabytes"), yottabyte },
        { QStringLiteral("yottabyte"), yottabyte },
    };
    // The match is exact and the keys are in lower case, so the caller must lower the word first.
    // An empty word is not found, which lets fileSize go on to the word after a bare number.
    const auto found = units.constFind(word);
    if (found == units.constEnd())
        return std::nullopt;
    return SizeUnits(found.value());
}

ByteCount128 SizeUnits::multiplier() const
{
    // Units step by 1000, not 1024. The value of a unit is its number of steps, so mb, at 2, gives
    // 1000000.
    ByteCount128 result = 1;
    for (int i = 0; i < int(value); ++i)
        result *= 1000;
    return result;
}

QString SizeUnits::abbreviation() const
{
    // Indexed by the unit's value, so the order here must stay that of the units.
    static const char* const names[] = { "b", "kb", "mb", "gb", "tb", "pb", "eb", "zb", "yb" };
    return QString::fromLatin1(names[int(value)]);
}

std::optional<int64_t> FileSizeArgs::byteCount() const
{
    if (fractionDigits < 0 || fractionDigits > 30)
        return std::nullopt;
    ByteCount128 product = 0;
    if (__builtin_mul_overflow(ByteCount128(value), units.multiplier(), &product))
        return std::nullopt;
    const ByteCount128 divisor = powerOfTen(fractionDigits);
    // "1.5 kb" is 15000 / 10 with no remainder and gives 1500; "1.5 b" is 15 / 10, leaves 5 and is
    // refused rather than rounded.
    if (product % divisor != 0)
        return std::nullopt;
    const ByteCount128 count = product / divisor;
    // "10 eb" is 10^19 bytes, above the 64-bit limit of about 9.22 x 10^18, and is refused; "0.001
    // zb" is 10^18 and passes, although a whole zb would not.
    if (count > Int64Max || count < Int64Min)
        return std::nullopt;
    return int64_t(count);
}

int64_t SizeCommand::toByteCount(int64_t amount) const
{
    if (!units)
        return 0;
    return clampedToInt64(saturatedByteCount(amount, *units, 0));
}

// Empty as long as the command, the unit or the amount is missing. The two methods below that
// switch on the command rely on this: a value here means that command and units can be
// dereferenced.
std::optional<ByteCount128> SizeCommand::exactByteCount() const
{
    if (!command || !units || !value)
        return std::nullopt;
    return saturatedByteCount(*value, *units, fractionDigits);
}

QString SizeCommand::commandExample() const
{
    if (!command || !units || !value)
        return {};
    QString phrase;
    switch (*command) {
    case SizeCommandType::smallerThan:
        phrase = QStringLiteral("smaller than");
        break;
    case SizeCommandType::greaterThan:
        phrase = QStringLiteral("larger than");
        break;
    case SizeCommandType::equalTo:
        phrase = QStringLiteral("size");
        break;
    case SizeCommandType::exactlyEqualTo:
        phrase = QStringLiteral("==");
        break;
    }
    return phrase + QStringLiteral(" **") + amountText(*value, fractionDigits)
        + units->abbreviation() + QStringLiteral("**");
}

bool SizeCommand::commandImpApply(const SearchResult& to) const
{
    const std::optional<ByteCount128> n = exactByteCount();
    if (!n)
        return true;
    const ByteCount128 size = to.size;
    switch (*command) {
    case SizeCommandType::smallerThan:
        return size < *n;
    case SizeCommandType::greaterThan:
        return size > *n;
    case SizeCommandType::exactlyEqualTo:
        return size == *n;
    case SizeCommandType::equalTo:
        // Open at both ends and one whole unit wide, whatever the fraction: 1.5 gb takes sizes
        // from 1500000001 to 2499999999.
        return *n < size && size < *n + units->multiplier();
    }
    return true;
}

void SizeCommand::commandImpQuerySearchArguments(QuerySearchArguments& to) const
{
    const std::optional<ByteCount128> exact = exactByteCount();
    if (!exact)
        return;
    const int64_t n = clampedToInt64(*exact);
    // Starts from the range an earlier command left, if there is one, so that two limits combine:
    // "larger than 2 mb" and then "smaller than 5 mb" gives 2000000 to 5000000.
    const int64_t lower = to.fileSize ? to.fileSize->lowerBound : 0;
    const int64_t upper = to.fileSize ? to.fileSize->upperBound : Int64Max;
    switch (*command) {
    case SizeCommandType::smallerThan:
        // A limit under the present lower bound would turn the range inside out, so the range is
        // left as it is; commandImpApply still holds a result to the limit.
        if (n >= lower)
            to.fileSize = ByteCountRange { lower, n };
        break;
    case SizeCommandType::greaterThan:
        if (upper >= n)
            to.fileSize = ByteCountRange { n, upper };
        break;
    case SizeCommandType::equalTo:
        // Replaces an earlier range instead of narrowing it. The sum is made in 128 bits and
        // clamped afterwards, since the amount plus one unit can pass 64 bits.
        to.fileSize = ByteCountRange { n, clampedToInt64(*exact + units->multiplier()) };
        break;
    case SizeCommandType::exactlyEqualTo:
        to.fileSize = ByteCountRange { n, clampedToInt64(*exact + 1) };
        break;
    }
}

std::shared_ptr<CommandImplementation> SizeCommandCreator::create(
    const QString& command, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    const FileSizeArgs* size = std::any_cast<FileSizeArgs>(&args.front());
    if (!size)
        return nullptr;
    static const QHash<QString, SizeCommandType> types {
        { QStringLiteral("filesBiggerThan"), SizeCommandType::greaterThan },
        { QStringLiteral("filesSmallerThan"), SizeCommandType::smallerThan },
        { QStringLiteral("filesEqualTo"), SizeCommandType::equalTo },
        { QStringLiteral("filesExactlyEqualTo"), SizeCommandType::exactlyEqualTo },
    };
    const auto found = types.constFind(command);
    if (found == types.constEnd())
        return nullptr;
    return std::make_shared<SizeCommand>(
        found.value(), size->units, size->value, size->fractionDigits);
}

std::optional<VariableParserResult> SizeCommandCreator::fileSize(
    std::span<const SentenceComponent> words)
{
    if (words.empty())
        return std::nullopt;
    const auto accepted
        = [](FileSizeArgs args, qsizetype consumed) -> std::optional<VariableParserResult> {
        if (!args.byteCount())
            return std::nullopt;
        return VariableParserResult { args, consumed };
    };

    // The longest amount spelled out in words and its unit take far fewer words than this; the
    // rest of a long query is never read, so parsing stays linear in the query's length.
    constexpr size_t mostWordsOfASize = 64;
    const std::span<const SentenceComponent> read
        = words.first(std::min(words.size(), mostWordsOfASize));
    const auto wordAt
        = [&](qsizetype index) -> const QString& { return read[size_t(index)].textLowered; };
    if (const std::optional<SpelledNumber> spelled
        = longestSpelledNumber(qsizetype(read.size()), wordAt)) {
        // A number that takes up all the words has no unit behind it; leaving here also keeps the
        // next read within the span.
        if (size_t(spelled->words) == read.size())
            return std::nullopt;
        const std::optional<SizeUnits> unit = SizeUnits::fromString(wordAt(spelled->words));
        if (!unit)
            return std::nullopt;
        return accepted(FileSizeArgs { spelled->number, *unit, 0 }, spelled->words + 1);
    }

    const std::optional<NumberAndWord> split = splitNumberAndWord(wordAt(0));
    if (!split)
        return std::nullopt;
    const FileSizeArgs amount { split->value, SizeUnits::bytes, split->fractionDigits };
    // The unit may be attached or apart: "1.5gb" splits into 15, one fraction digit and "gb", and
    // uses one word; "1.5 gb" leaves an empty rest, takes its unit from the second word and uses
    // two.
    if (const std::optional<SizeUnits> unit = SizeUnits::fromString(split->newWord)) {
        return accepted(FileSizeArgs { amount.value, *unit, amount.fractionDigits }, 1);
    }
    if (read.size() > 1) {
        if (const std::optional<SizeUnits> unit = SizeUnits::fromString(wordAt(1)))
            return accepted(FileSizeArgs { amount.value, *unit, amount.fractionDigits }, 2);
    }
    return std::nullopt;
}

std::optional<SizeCommandCreator::NumberAndRest> SizeCommandCreator::makeNumberFromStrings(
    const QStringList& s)
{
    const std::optional<SpelledNumber> spelled = longestSpelledNumber(
        s.size(), [&](qsizetype index) -> const QString& { return s[index]; });
    if (!spelled)
        return std::nullopt;
    // The rest starts at the first word the number did not use: "two", "gb" gives 2 and "gb".
    return NumberAndRest { spelled->number, s.mid(spelled->words) };
}

std::optional<SizeCommandCreator::NumberAndWord> SizeCommandCreator::splitNumberAndWord(
    const QString& word)
{
    const QChar localeSeparator = localeDecimalSeparator();
    QString number;
    QString rest;
    int fractionDigits = 0;
    bool seenPoint = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        if (isDigit(c)) {
            number.append(c);
            if (seenPoint)
                ++fractionDigits;
            continue;
        }
        const bool isSeparator = c == u'.' || c == localeSeparator;
        // A separator counts only when a digit follows it. So ".5" is 5 with one fraction digit,
        // while the point that ends "5." goes to the rest.
        if (isSeparator && i + 1 < word.size() && isDigit(word[i + 1])) {
            // A second point makes no number ("1.5.2").
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
            continue;
        }
        rest.append(c);
    }
    // The digits are parsed without their point, 15 for "1.5", and fractionDigits carries the
    // scale.
    const std::optional<int64_t> value = SpellOutNumber::parseDecimal(number);
    if (!value)
        return std::nullopt;
    return NumberAndWord { *value, fractionDigits, rest };
}

} // namespace trawler
