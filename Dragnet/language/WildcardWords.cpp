/*
 * Filters results by where the asterisk words stand in the lower-cased last component of a path.
 * The constructor sorts the written words into a start list and an end list, and `passes` reads
 * both. A single word in a list is tied to the edge of the whole name; the words of each list are
 * also checked against the space-separated words of the name.
 */
#include "Dragnet/language/WildcardWords.h"

#include "Dragnet/language/LanguageText.h"
#include "Dragnet/store/SearchResult.h"
#include "Toolbelt/StringExtensions.h"
#include "Toolbelt/URLExtensions.h"

#include <algorithm>

namespace trawler {

// A word goes into a list for each end that carries an asterisk, so a lone "*" leaves an empty
// entry in both.
WildcardWords::WildcardWords(const QStringList& writtenWords)
    : words(writtenWords)
{
    for (const QString& word : writtenWords) {
        if (toolbelt::hasSuffix(QStringView(word), u"*"))
            startWithWords.append(
                LanguageText::lowered(toolbelt::dropSuffix(QStringView(word), u"*").toString()));
    }
    for (const QString& word : writtenWords) {
        if (toolbelt::hasPrefix(QStringView(word), u"*"))
            endsWithWords.append(
                LanguageText::lowered(toolbelt::dropPrefix(QStringView(word), u"*").toString()));
    }
}

bool WildcardWords::commandImpApply(const SearchResult& to) const { return passes(to.path); }

bool WildcardWords::passes(std::string_view path) const
{
    // Empty words (lone asterisks) ask for nothing: every name starts and ends with them.
    const auto isEmpty = [](const QString& word) { return word.isEmpty(); };
    if (std::all_of(startWithWords.begin(), startWithWords.end(), isEmpty)
        && std::all_of(endsWithWords.begin(), endsWithWords.end(), isEmpty))
        return true;
    const QString name
        = LanguageText::lowered(QString::fromStdString(toolbelt::lastPathComponent(path)));
    const QStringList nameWords = name.split(u' ', Qt::SkipEmptyParts);
    const QStringView nameView(name);
    // Several start words cannot all begin the same name, so only a single one is held to it:
    // "rep*" rejects "my report.txt" here.
    if (startWithWords.size() == 1 && !toolbelt::hasPrefix(nameView, startWithWords.front()))
        return false;
    if (endsWithWords.size() == 1 && !toolbelt::hasSuffix(nameView, endsWithWords.front()))
        return false;
    // An empty word (from a lone asterisk) asks for nothing: every name word contains it.
    for (const QString& word : startWithWords) {
        if (word.isEmpty())
            continue;
        for (const QString& nameWord : nameWords) {
            // Only a misplaced occurrence rejects; a name word without the text is passed over.
            // With "rep*" and "old*", "my report old.txt" passes, but "my prereport old.txt" fails
            // because "prereport" holds "rep" past its start.
            if (nameWord.contains(word) && !toolbelt::hasPrefix(QStringView(nameWord), word))
                return false;
        }
    }
    for (const QString& word : endsWithWords) {
        if (word.isEmpty())
            continue;
        for (const QString& nameWord : nameWords) {
            if (nameWord.contains(word) && !toolbelt::hasSuffix(QStringView(nameWord), word))
                return false;
        }
    }
    return true;
}

} // namespace trawler
