#pragma once

#include "Dragnet/language/CommandImplementation.h"

#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>

namespace trawler {

// Byte counts up to 10^24 times an amount need more than 64 bits while they are compared.
__extension__ typedef __int128 ByteCount128;

enum class SizeCommandType { smallerThan, greaterThan, equalTo, exactlyEqualTo };

// The units of an amount, decimal: case k stands for 1000^k bytes. Used like an enumeration,
// with the unit words beside it.
class SizeUnits {
public:
    enum Value {
        bytes,
        kilobytes,
        megabytes,
        gigabytes,
        terabytes,
        petabytes,
        exabyte,
        zettabyte,
        yottabyte,
    };

    constexpr SizeUnits(Value value)
        : value(value)
    {
    }
    constexpr operator Value() const { return value; }

    // The unit a lower-case word names: "b", "bytes", "k", "kb", "kilobyte", "kilobytes", and so
    // on up to yottabytes (not "byte"); nothing for any other word.
    static std::optional<SizeUnits> fromString(const QString& word);

    // 1000^k: at most 10^24, which a 128-bit integer holds.
    ByteCount128 multiplier() const;
    // "b", "kb", "mb", ... "yb".
    QString abbreviation() const;

private:
    Value value;
};

// An amount as the "~file size" parser read it: `value` is the number as typed without its
// decimal point, of which the last `fractionDigits` digits stood after the point ("1.5 gb" is
// 15 with one fraction digit).
struct FileSizeArgs {
    int64_t value = 0;
    SizeUnits units = SizeUnits::bytes;
    int fractionDigits = 0;

    bool operator==(const FileSizeArgs&) const = default;

    // The amount in bytes; nothing when it is not a whole number of bytes or does not fit a
    // signed 64-bit integer.
    std::optional<int64_t> byteCount() const;
};

// Keeps the items smaller than, larger than, about equal to (above the amount by less than one
// unit) or exactly equal to an amount, and gives the engines a size range. A command lacking
// any of its three values passes everything and hints nothing; the creator always sets them.
class SizeCommand final : public CommandImplementation {
public:
    SizeCommand() = default;
    SizeCommand(SizeCommandType command, SizeUnits units, int64_t value, int fractionDigits = 0)
        : command(command)
        , units(units)
        , value(value)
        , fractionDigits(fractionDigits)
    {
    }

    std::optional<SizeCommandType> command;
    std::optional<SizeUnits> units;
    std::optional<int64_t> value;
    int fractionDigits = 0;

    // `value` times the unit's multiplier, held to the signed 64-bit range; 0 without a unit.
    int64_t toByteCount(int64_t value) const;

    // "larger than **10mb**": the phrase, then the amount as one word between the marks.
    QString commandExample() const override;
    bool commandImpApply(const SearchResult& to) const override;
    // Smaller-than and larger-than bounds narrow the range they find; the equal commands
    // replace it.
    void commandImpQuerySearchArguments(QuerySearchArguments& to) const override;

private:
    // The amount in bytes, exactly (a fraction of a byte dropped).
    std::optional<ByteCount128> exactByteCount() const;
};

struct SizeCommandCreator {
    SizeCommandCreator() = delete;

    // "filesBiggerThan", "filesSmallerThan", "filesEqualTo", "filesExactlyEqualTo" with a
    // `FileSizeArgs` first; anything else makes nothing.
    static std::shared_ptr<CommandImplementation> create(
        const QString& command, const std::vector<std::any>& args);

    // "~file size": a spelled-out amount of one or more words and a unit word; or digits and a
    // unit in one word ("10mb", "1.5gb") or in two ("10 mb"). A `FileSizeArgs`; nothing for an
    // amount that is no whole number of bytes or whose byte count does not fit 64 bits.
    static std::optional<VariableParserResult> fileSize(std::span<const SentenceComponent> words);

    // The longest run of words from the front that reads as one spelled-out number in the
    // user's language, and the words after it. Words holding digits are not spelled out.
    struct NumberAndRest {
        int64_t number = 0;
        QStringList remainingStrings;
    };
    static std::optional<NumberAndRest> makeNumberFromStrings(const QStringList& s);

    // The digits of a word, wherever they stand, as a number (one decimal point between or
    // before digits included) and the other characters in order as the rest. Nothing without
    // digits, with a second decimal point, or for a number too long for 64 bits.
    struct NumberAndWord {
        int64_t value = 0;
        int fractionDigits = 0;
        QString newWord;
    };
    static std::optional<NumberAndWord> splitNumberAndWord(const QString& word);
};

} // namespace trawler
