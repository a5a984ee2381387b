/*
 * Builds the decomposed text piece by piece and records, for each unit added, where its source
 * code point starts and ends. The three members therefore stay equally long.
 */
#include "Dragnet/results/DecomposedText.h"

namespace trawler {

DecomposedText::DecomposedText(QStringView source, bool lowerCased)
{
    text.reserve(source.size());
    for (qsizetype i = 0; i < source.size();) {
        // A surrogate pair is taken whole; a lone surrogate passes as one unit.
        const qsizetype length
            = source[i].isHighSurrogate() && i + 1 < source.size() && source[i + 1].isLowSurrogate()
            ? 2
            : 1;
        QString piece = source.mid(i, length).toString();
        if (lowerCased)
            piece = piece.toLower();
        piece = piece.normalized(QString::NormalizationForm_D);
        // An "é" at 3 gives two units, both with the range 3 to 4.
        for (qsizetype k = 0; k < piece.size(); ++k) {
            sourceStart.push_back(i);
            sourceEnd.push_back(i + length);
        }
        text += piece;
        i += length;
    }
}

bool DecomposedText::isCodePointBoundary(qsizetype at) const
{
    return at <= 0 || at >= text.size()
        || sourceStart[std::size_t(at)] != sourceStart[std::size_t(at - 1)];
}

} // namespace trawler
