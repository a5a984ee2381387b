#pragma once

#include <string>
#include <string_view>

namespace platform {

// A `like` pattern: "*" stands for any run of characters (also none), "?" for exactly one
// character; every other character stands for itself (a backslash too). Pattern and text are
// compared as UTF-8 bytes, so both must be folded the same way beforehand.
class WildcardPattern {
public:
    WildcardPattern() = default;
    explicit WildcardPattern(std::string pattern);

    const std::string& text() const { return pattern_; }
    bool hasWildcards() const { return hasWildcards_; }

    // The whole text matches the pattern.
    bool matches(std::string_view text) const;

private:
    std::string pattern_;
    bool hasWildcards_ = false;
};

} // namespace platform
