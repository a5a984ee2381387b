#pragma once

#include <QStringView>
#include <string_view>
#include <unordered_set>

namespace toolbelt {

// A set of Unicode scalars: one of the standard sets, or the scalars of a given text.
class CharacterSet {
public:
    static CharacterSet whitespaces(); // space separators and tab
    static CharacterSet newlines(); // U+000A to U+000D, U+0085, U+2028, U+2029
    static CharacterSet whitespacesAndNewlines();
    static CharacterSet decimalDigits();
    static CharacterSet letters();
    static CharacterSet alphanumerics();
    static CharacterSet punctuationCharacters();
    // The set of the scalars in `characters` (UTF-8).
    explicit CharacterSet(std::string_view characters);

    bool contains(char32_t scalar) const;
    // Whether every scalar that makes up the character is in the set; false for empty text.
    bool contains(std::string_view character) const;
    bool contains(QStringView character) const;

private:
    using Test = bool (*)(char32_t);
    explicit CharacterSet(Test test)
        : test_(test)
    {
    }
    Test test_ = nullptr;
    std::unordered_set<char32_t> scalars_;
};

} // namespace toolbelt
