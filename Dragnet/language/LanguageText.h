#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

namespace trawler {

// The few string semantics the query language relies on, each with an ASCII fast path because
// they run per keystroke and per found item: whole-character prefix and suffix tests (a prefix
// that ends inside a character, such as "e" before a combining accent, does not count), equality
// under canonical equivalence, and the locale-independent lower-case mapping.
struct LanguageText {
    LanguageText() = delete;

    static bool isAscii(QStringView text);

    // True when `text` begins (ends) with `affix` and the affix ends (begins) on a character
    // boundary of `text`. The empty affix is a prefix and a suffix of every text.
    static bool hasPrefix(QStringView text, QStringView affix);
    static bool hasSuffix(QStringView text, QStringView affix);

    // `text` without one leading (trailing) `affix`, when it has one; otherwise unchanged.
    static QString dropPrefix(const QString& text, QStringView affix);
    static QString dropSuffix(const QString& text, QStringView affix);

    // Equality under which canonically equivalent texts (composed and decomposed accents) are
    // equal.
    static bool canonicallyEqual(QStringView a, QStringView b);

    // The locale-independent Unicode lower-case mapping.
    static QString lowered(const QString& text);

    // The last component of a path as file managers name it: trailing slashes are ignored, "/"
    // stays "/", and a path without a slash is its own last component.
    static QString lastPathComponent(std::string_view utf8Path);
};

} // namespace trawler
