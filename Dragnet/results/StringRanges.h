#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace trawler {

// A range counted in characters (grapheme clusters), not in code units.
struct CharacterRange {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const CharacterRange&) const = default;
};

// Text operations that count in user-perceived characters: a letter with its combining marks, a
// flag or an emoji with its modifiers is one character.

// Where `searched` first occurs in `text` (canonically equivalent sequences match; letter case
// counts); absent when it does not occur, is empty, or its first occurrence does not begin and
// end on character boundaries.
std::optional<CharacterRange> nsrange(QStringView text, QStringView searched);
// The characters of the range; a range reaching outside the text is cut to the text.
QString substringWithRange(QStringView text, CharacterRange range);
// The characters from `from` to the end (all for 0 or less, none past the end).
QString substringFrom(QStringView text, qsizetype from);
// The first `to` characters (none for 0 or less, all past the end).
QString substringTo(QStringView text, qsizetype to);

} // namespace trawler
