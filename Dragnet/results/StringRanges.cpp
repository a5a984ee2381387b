/*
 * Translates between character positions and code-unit offsets, so that callers can search and cut
 * text without splitting a character. Each public function builds a table of character starts for
 * its text: nsrange looks up the code-unit ends of a match in it, and the substring functions
 * index it through between, which does the clamping. The table is rebuilt at each call, at a cost
 * that grows with the text.
 */
#include "Dragnet/results/StringRanges.h"

#include "Dragnet/results/DecomposedText.h"
#include "Toolbelt/StringExtensions.h"

#include <algorithm>
#include <vector>

namespace trawler {

namespace {

    // Where each character begins, followed by the end of the text.
    std::vector<qsizetype> characterTable(QStringView text)
    {
        const std::vector<std::size_t> starts = toolbelt::characterIndices(text);
        std::vector<qsizetype> table(starts.begin(), starts.end());
        // The extra entry lets the end of the last character be looked up like the others: "e"
        // with a combining acute, then "x", gives 0, 2, 3 for two characters.
        table.push_back(text.size());
        return table;
    }

    // The first occurrence as a code-unit range of `text`, canonically equivalent texts matching.
    std::optional<std::pair<qsizetype, qsizetype>> find(QStringView text, QStringView searched)
    {
        // ASCII is unchanged by decomposition, so offsets found directly are already those of the
        // text.
        if (toolbelt::isAscii(text) && toolbelt::isAscii(searched)) {
            const qsizetype at = text.indexOf(searched);
            if (at < 0)
                return std::nullopt;
            return std::pair(at, at + searched.size());
        }
        const DecomposedText decomposed(text, false);
        const QString word = searched.toString().normalized(QString::NormalizationForm_D);
        // A hit that fails a boundary test is passed over and the search resumes one code unit
        // later. The searched text must not be empty, as end - 1 below needs a unit to look at;
        // nsrange sees to that.
        for (qsizetype at = decomposed.text.indexOf(word); at >= 0;
             at = decomposed.text.indexOf(word, at + 1)) {
            const qsizetype end = at + word.size();
            if (decomposed.isCodePointBoundary(at) && decomposed.isCodePointBoundary(end))
                return std::pair(decomposed.sourceStart[std::size_t(at)],
                    decomposed.sourceEnd[std::size_t(end - 1)]);
        }
        return std::nullopt;
    }

    QString between(
        QStringView text, const std::vector<qsizetype>& table, qsizetype first, qsizetype last)
    {
        const auto count = qsizetype(table.size()) - 1;
        first = std::clamp<qsizetype>(first, 0, count);
        // The lower bound is the clamped first, so the length cannot be negative: 5 to 7 in a text
        // of three characters becomes 3 to 3, an empty string.
        last = std::clamp<qsizetype>(last, first, count);
        const qsizetype from = table[std::size_t(first)];
        return text.mid(from, table[std::size_t(last)] - from).toString();
    }

} // namespace

std::optional<CharacterRange> nsrange(QStringView text, QStringView searched)
{
    if (searched.isEmpty())
        return std::nullopt;
    const auto found = find(text, searched);
    if (!found)
        return std::nullopt;
    const std::vector<qsizetype> table = characterTable(text);
    const auto start = std::find(table.begin(), table.end(), found->first);
    const auto end = std::find(table.begin(), table.end(), found->second);
    // An offset that is not in the table lies inside a character. Searching "e" in "e" with a
    // combining acute finds 0 to 1, but the table holds 0 and 2, so there is no range.
    if (start == table.end() || end == table.end())
        return std::nullopt;
    return CharacterRange { start - table.begin(), end - start };
}

QString substringWithRange(QStringView text, CharacterRange range)
{
    const qsizetype location = std::max<qsizetype>(range.location, 0);
    const qsizetype length = std::max<qsizetype>(range.length, 0);
    // location + length may not be representable; the table ends at the text anyway.
    const qsizetype end = length > std::numeric_limits<qsizetype>::max() - location
        ? std::numeric_limits<qsizetype>::max()
        : location + length;
    return between(text, characterTable(text), location, end);
}

QString substringFrom(QStringView text, qsizetype from)
{
    return between(text, characterTable(text), from, std::numeric_limits<qsizetype>::max());
}

QString substringTo(QStringView text, qsizetype to)
{
    return between(text, characterTable(text), 0, to);
}

} // namespace trawler
