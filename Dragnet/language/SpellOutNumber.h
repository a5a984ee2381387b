#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace trawler {

// Whole numbers written as words in the user's language ("five", "twenty-one"), read with ICU's
// spell-out rules for ICU's default locale. One parser is kept per thread and per locale.
struct SpellOutNumber {
    SpellOutNumber() = delete;

    // The number that the whole of `text` spells out, any fraction dropped toward zero; nothing
    // when the rules do not read all of it or the number does not fit 64 bits.
    static std::optional<int64_t> parse(const QString& text);

    // An optional "+" or "-" followed by one or more digits 0-9 and nothing else, within the
    // signed 64-bit range.
    static std::optional<int64_t> parseDecimal(const QString& text);

private:
    static std::optional<int64_t> parseUncached(const QString& text);
};

} // namespace trawler
