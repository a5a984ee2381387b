#include "Dragnet/language/LanguageText.h"

#include <QTextBoundaryFinder>

namespace trawler {

bool LanguageText::isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

namespace {

    bool isAsciiUnit(QChar c) { return c.unicode() < 0x80; }

    // Whether `position` is a grapheme-cluster boundary of `text`. In ASCII only the pair CR LF
    // forms a cluster of more than one unit.
    bool isCharacterBoundary(QStringView text, qsizetype position)
    {
        if (position <= 0 || position >= text.size())
            return true;
        if (isAsciiUnit(text[position - 1]) && isAsciiUnit(text[position]))
            return !(text[position - 1] == u'\r' && text[position] == u'\n');
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
        finder.setPosition(position);
        return finder.isAtBoundary();
    }

} // namespace

bool LanguageText::hasPrefix(QStringView text, QStringView affix)
{
    if (affix.isEmpty())
        return true;
    if (!text.startsWith(affix))
        return false;
    return isCharacterBoundary(text, affix.size());
}

bool LanguageText::hasSuffix(QStringView text, QStringView affix)
{
    if (affix.isEmpty())
        return true;
    if (!text.endsWith(affix))
        return false;
    return isCharacterBoundary(text, text.size() - affix.size());
}

QString LanguageText::dropPrefix(const QString& text, QStringView affix)
{
    if (affix.isEmpty() || !hasPrefix(text, affix))
        return text;
    return text.mid(affix.size());
}

QString LanguageText::dropSuffix(const QString& text, QStringView affix)
{
    if (affix.isEmpty() || !hasSuffix(text, affix))
        return text;
    return text.left(text.size() - affix.size());
}

bool LanguageText::canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    if (isAscii(a) && isAscii(b))
        return false;
    return a.toString().normalized(QString::NormalizationForm_D)
        == b.toString().normalized(QString::NormalizationForm_D);
}

QString LanguageText::lowered(const QString& text) { return text.toLower(); }

QString LanguageText::lastPathComponent(std::string_view utf8Path)
{
    std::string_view path = utf8Path;
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return QStringLiteral("/");
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return QString::fromUtf8(path.data(), qsizetype(path.size()));
}

} // namespace trawler
