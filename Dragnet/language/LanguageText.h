#pragma once

#include <QString>
#include <QStringView>

namespace trawler {

// The text semantics the query language adds to those of the Toolbelt string helpers, each with
// an ASCII fast path because they run per keystroke and per found item.
struct LanguageText {
    LanguageText() = delete;

    // Equality under which canonically equivalent texts (composed and decomposed accents) are
    // equal.
    static bool canonicallyEqual(QStringView a, QStringView b);

    // Whole-character prefix and suffix tests under canonical equivalence (the Toolbelt helpers).
    static bool hasPrefix(QStringView text, QStringView affix);
    static bool hasSuffix(QStringView text, QStringView affix);

    // The locale-independent Unicode lower-case mapping.
    static QString lowered(const QString& text);
};

} // namespace trawler
