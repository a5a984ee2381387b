#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace trawler {

// A text decomposed (NFD), and lower-cased when asked, one code point at a time, with the range
// of the source code point that gave each unit. Searching it for a decomposed word matches
// canonically equivalent text (and any letter case), and a match maps back onto the source even
// where lower-casing changes the length ("İ" gives two units).
struct DecomposedText {
    QString text;
    std::vector<qsizetype> sourceStart;
    std::vector<qsizetype> sourceEnd;

    DecomposedText(QStringView source, bool lowerCased);

    // Whether unit `at` (or the end) begins a code point's decomposition: a match that begins
    // and ends on such places covers whole code points of the source.
    bool isCodePointBoundary(qsizetype at) const;
};

} // namespace trawler
