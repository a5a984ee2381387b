#pragma once

#include <string>
#include <string_view>

namespace platform {

// The ASCII case rule, the fast path of every case-blind comparison: the letters A to Z become a
// to z and every other code unit stays as it is, so UTF-8 and UTF-16 text pass through unharmed.
constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The text with its ASCII letters lower-cased.
inline std::string asciiLowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = asciiLower(c);
    return lowered;
}

} // namespace platform
