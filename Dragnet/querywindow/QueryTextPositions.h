#pragma once

#include "Dragnet/language/SentenceComponent.h"

#include <QString>

#include <vector>

namespace trawler {

// Carries positions measured in a query's lower-cased copy back to the text as typed. Lower-casing
// can change a character's length in UTF-16 ("İ", U+0130, becomes "i" and a combining dot), so a
// word's range in the lower-cased copy does not always cover the same characters of the typed
// text, and may even run past its end.
class QueryTextPositions {
public:
    // `lowered` is the lower-cased copy the positions were measured in (the query's
    // `baseStringLowercase`).
    QueryTextPositions(const QString& original, const QString& lowered);

    // The range of the typed text that the lower-cased range covers, widened to whole characters
    // and kept within the text.
    TextRange originalRange(TextRange lowered) const;
    TextRange originalRange(TextBounds lowered) const
    {
        return originalRange(
            TextRange { lowered.lowerBound, lowered.upperBound - lowered.lowerBound });
    }

private:
    qsizetype originalLength = 0;
    qsizetype loweredLength = 0;
    // For each unit of the lower-cased text, where the typed character it came from starts and
    // ends. Empty when both texts line up unit for unit.
    std::vector<qsizetype> starts;
    std::vector<qsizetype> ends;
};

} // namespace trawler
