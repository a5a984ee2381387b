/*
 * Answers whether scalars belong to a set that is either a test function, mostly over Unicode
 * general categories, or an explicit collection. The text overloads decode UTF-8 or UTF-16 and put
 * each scalar to the scalar overload, stopping at the first one outside the set.
 */
#include "Toolbelt/CharacterSet.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace toolbelt {

namespace {

    bool isWhitespace(char32_t c)
    {
        // Tab is a control character by category, so the space separator test alone would miss it.
        return c == U'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
    }
    bool isNewline(char32_t c)
    {
        return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    }
    bool isDigit(char32_t c) { return u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER; }
    bool isLetter(char32_t c)
    {
        // Combining marks count as letters, so a decomposed character such as "e" followed by
        // U+0301 passes scalar by scalar.
        const auto mask = U_GC_L_MASK | U_GC_M_MASK;
        return (U_MASK(u_charType(UChar32(c))) & mask) != 0;
    }
    bool isAlphanumeric(char32_t c)
    {
        // The N mask covers every number category: U+00BD (one half) is alphanumeric although it
        // is not a decimal digit.
        const auto mask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
        return (U_MASK(u_charType(UChar32(c))) & mask) != 0;
    }
    bool isPunctuation(char32_t c) { return (U_MASK(u_charType(UChar32(c))) & U_GC_P_MASK) != 0; }

    // Calls `each` with every scalar of UTF-8 text; false when the text is empty or invalid.
    template <class Each> bool forEachScalar(std::string_view text, Each each)
    {
        // Without this check the loop would run zero times and empty text would count as
        // contained.
        if (text.empty())
            return false;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const int32_t length = int32_t(text.size());
        for (int32_t i = 0; i < length;) {
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            // U8_NEXT yields a negative value for an ill-formed sequence.
            if (c < 0 || !each(char32_t(c)))
                return false;
        }
        return true;
    }

} // namespace

CharacterSet CharacterSet::whitespaces() { return CharacterSet(&isWhitespace); }
CharacterSet CharacterSet::newlines() { return CharacterSet(&isNewline); }
CharacterSet CharacterSet::whitespacesAndNewlines()
{
    return CharacterSet([](char32_t c) {
        return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || isWhitespace(c);
    });
}
CharacterSet CharacterSet::decimalDigits() { return CharacterSet(&isDigit); }
CharacterSet CharacterSet::letters() { return CharacterSet(&isLetter); }
CharacterSet CharacterSet::alphanumerics() { return CharacterSet(&isAlphanumeric); }
CharacterSet CharacterSet::punctuationCharacters() { return CharacterSet(&isPunctuation); }

CharacterSet::CharacterSet(std::string_view characters)
{
    // The result is ignored: an ill-formed sequence ends the scan, and the scalars read before it
    // stay in the set.
    forEachScalar(characters, [this](char32_t c) {
        scalars_.insert(c);
        return true;
    });
}

bool CharacterSet::contains(char32_t scalar) const
{
    // The named sets leave scalars_ empty, while a set built from text has a null test_.
    return test_ ? test_(scalar) : scalars_.count(scalar) != 0;
}

bool CharacterSet::contains(std::string_view character) const
{
    return forEachScalar(character, [this](char32_t c) { return contains(c); });
}

bool CharacterSet::contains(QStringView character) const
{
    if (character.isEmpty())
        return false;
    const auto* units = character.utf16();
    const int32_t length = int32_t(character.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // An unpaired surrogate comes out as itself and is in no set: the tests exclude it, and
        // U8_NEXT never yields one.
        U16_NEXT(units, i, length, c);
        if (!contains(char32_t(c)))
            return false;
    }
    return true;
}

} // namespace toolbelt
