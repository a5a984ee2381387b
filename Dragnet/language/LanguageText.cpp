/*
 * Compares texts under canonical equivalence, trying plain equality and an ASCII test before
 * paying for normalization, and leaves the affix tests to Toolbelt.
 */
#include "Dragnet/language/LanguageText.h"

#include "Toolbelt/StringExtensions.h"

namespace trawler {

bool LanguageText::canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    // One ASCII side does not settle it: the Kelvin sign U+212A decomposes to a plain K.
    if (toolbelt::isAscii(a) && toolbelt::isAscii(b))
        return false;
    return a.toString().normalized(QString::NormalizationForm_D)
        == b.toString().normalized(QString::NormalizationForm_D);
}

bool LanguageText::hasPrefix(QStringView text, QStringView affix)
{
    return toolbelt::hasPrefix(text, affix);
}

bool LanguageText::hasSuffix(QStringView text, QStringView affix)
{
    return toolbelt::hasSuffix(text, affix);
}

QString LanguageText::lowered(const QString& text) { return text.toLower(); }

} // namespace trawler
