/*
 * Builds, once in the constructor, tables leading from each lower-cased UTF-16 unit to the typed
 * character behind it; originalRange then only clamps and looks up, and with empty tables passes
 * offsets through.
 */
#include "Dragnet/querywindow/QueryTextPositions.h"

#include "Toolbelt/StringExtensions.h"

#include <algorithm>

namespace trawler {

QueryTextPositions::QueryTextPositions(const QString& original, const QString& lowered)
    : originalLength(original.size())
    , loweredLength(lowered.size())
{
    if (toolbelt::isAscii(QStringView(original)))
        return;
    starts.reserve(lowered.size());
    ends.reserve(lowered.size());
    for (qsizetype at = 0; at < original.size();) {
        // A surrogate pair is lowered as one character; a high surrogate ending the text counts as
        // one unit.
        const qsizetype length = original[at].isHighSurrogate() && at + 1 < original.size() ? 2 : 1;
        // Lower-casing maps each character on its own, so the lengths add up.
        const qsizetype loweredUnits = original.mid(at, length).toLower().size();
        // For "İa" the tables become starts {0, 0, 1} and ends {1, 1, 2}.
        for (qsizetype unit = 0; unit < loweredUnits; ++unit) {
            starts.push_back(at);
            ends.push_back(at + length);
        }
        at += length;
    }
    // Measured against another lower-casing than ours: keep the offsets as they are, clamped.
    if (static_cast<qsizetype>(starts.size()) != loweredLength) {
        starts.clear();
        ends.clear();
    }
}

TextRange QueryTextPositions::originalRange(TextRange lowered) const
{
    const qsizetype from = std::clamp<qsizetype>(lowered.location, 0, loweredLength);
    // With `from` as the lower bound, a negative length gives an empty range.
    const qsizetype to
        = std::clamp<qsizetype>(lowered.location + lowered.length, from, loweredLength);
    if (starts.empty()) {
        const qsizetype start = std::min(from, originalLength);
        return { start, std::min(to, originalLength) - start };
    }
    const qsizetype start = from < loweredLength ? starts[from] : originalLength;
    // `to` is exclusive, so the last unit covered is to - 1. In "İa", lowered {1, 1} gives {0, 1},
    // the whole "İ". An empty range skips the lookup, which at 0 would read before the table.
    const qsizetype end = to > from ? ends[to - 1] : start;
    return { start, end - start };
}

} // namespace trawler
