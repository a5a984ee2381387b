/*
 * Matches a text against a pattern with two cursors and no recursion. A pattern in which the
 * constructor found no wildcard is compared by plain equality.
 */
#include "Platform/metadata/WildcardPattern.h"

#include "Platform/metadata/TextFolding.h"

namespace platform {

// The search reads pattern_, not the moved-from parameter, so pattern_ must stay declared before
// hasWildcards_.
WildcardPattern::WildcardPattern(std::string pattern)
    : pattern_(std::move(pattern))
    , hasWildcards_(pattern_.find_first_of("*?") != std::string::npos)
{
}

bool WildcardPattern::matches(std::string_view text) const
{
    const std::string_view p = pattern_;
    if (!hasWildcards_)
        return p == text;
    constexpr std::size_t none = std::string_view::npos;
    std::size_t pi = 0, ti = 0, starP = none, starT = 0;
    // Greedy with one backtrack point: the last "*" seen takes one more character on a mismatch.
    while (ti < text.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = ++pi;
            starT = ti;
        } else if (pi < p.size() && p[pi] == '?') {
            ++pi;
            ti = TextFolding::nextCodePoint(text, ti);
        } else if (pi < p.size() && p[pi] == text[ti]) {
            ++pi;
            ++ti;
        } else if (starP != none) {
            // With "a*bc" on "abbc", the star first covers nothing and "c" fails on the second
            // "b"; the star then takes one "b" and "bc" matches the rest.
            pi = starP;
            starT = TextFolding::nextCodePoint(text, starT);
            ti = starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

} // namespace platform
