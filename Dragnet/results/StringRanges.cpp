#include "Dragnet/results/StringRanges.h"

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
        table.push_back(text.size());
        return table;
    }

    // The text decomposed one code point at a time, with the text's range of the code point
    // that gave each unit.
    struct Decomposed {
        QString text;
        std::vector<qsizetype> sourceStart;
        std::vector<qsizetype> sourceEnd;

        explicit Decomposed(QStringView source)
        {
            for (qsizetype i = 0; i < source.size();) {
                const qsizetype length = source[i].isHighSurrogate() && i + 1 < source.size()
                        && source[i + 1].isLowSurrogate()
                    ? 2
                    : 1;
                const QString piece
                    = source.mid(i, length).toString().normalized(QString::NormalizationForm_D);
                for (qsizetype k = 0; k < piece.size(); ++k) {
                    sourceStart.push_back(i);
                    sourceEnd.push_back(i + length);
                }
                text += piece;
                i += length;
            }
        }

        // Whether a match may begin (or end) at unit `at`: not inside one code point's
        // decomposition.
        bool isCodePointBoundary(qsizetype at) const
        {
            return at == 0 || at == text.size()
                || sourceStart[std::size_t(at)] != sourceStart[std::size_t(at - 1)];
        }
    };

    // The first occurrence as a code-unit range of `text`, canonically equivalent texts matching.
    std::optional<std::pair<qsizetype, qsizetype>> find(QStringView text, QStringView searched)
    {
        if (toolbelt::isAscii(text) && toolbelt::isAscii(searched)) {
            const qsizetype at = text.indexOf(searched);
            if (at < 0)
                return std::nullopt;
            return std::pair(at, at + searched.size());
        }
        const Decomposed decomposed(text);
        const QString word = searched.toString().normalized(QString::NormalizationForm_D);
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
