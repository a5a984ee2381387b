/*
 * Rejects a found item when its lowered file name contains one of the excluded words, which the
 * constructor keeps without their leading minus sign.
 */
#include "Dragnet/language/NotIncludingWords.h"

#include "Dragnet/language/LanguageText.h"
#include "Dragnet/store/SearchResult.h"
#include "Toolbelt/StringExtensions.h"
#include "Toolbelt/URLExtensions.h"

namespace trawler {

NotIncludingWords::NotIncludingWords(const QStringList& writtenWords)
{
    words.reserve(writtenWords.size());
    for (const QString& word : writtenWords)
        words.append(toolbelt::dropPrefix(QStringView(word), u"-").toString());
}

bool NotIncludingWords::commandImpApply(const SearchResult& to) const { return passes(to.path); }

bool NotIncludingWords::passes(std::string_view path) const
{
    if (words.isEmpty())
        return true;
    // Folders do not count: with the word "draft", /draft/a.txt passes and /a/Draft1.txt does not.
    // Only the name is lowered here, so a word must already be lower-case to match.
    const QString name
        = LanguageText::lowered(QString::fromStdString(toolbelt::lastPathComponent(path)));
    for (const QString& word : words) {
        // Every name contains the empty text; a bare minus sign must not exclude everything.
        if (!word.isEmpty() && name.contains(word))
            return false;
    }
    return true;
}

} // namespace trawler
