#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <unordered_set>
#include <vector>

namespace trawler {

// A half-open range of UTF-16 offsets into the tokenized text.
struct TextBounds {
    qsizetype lowerBound = 0;
    qsizetype upperBound = 0;

    bool operator==(const TextBounds&) const = default;
};

// A range as a text field takes it: the UTF-16 offset of its start and its length in UTF-16
// code units.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    bool operator==(const TextRange&) const = default;
};

// One word of a query, of a template line or of a file name. The colon divides a query into
// name words and the command area; the flags say on which side of it a word stands.
struct SentenceComponent {
    QString textLowered;
    // The word as written, without quote characters and without colons that stood outside quotes.
    QString textOriginalCase;
    TextBounds position;
    // A colon was read since the previous word was finished.
    bool hasColon = false;
    // The word stands behind the first colon of the text (in the command area).
    bool isAfterAColon = false;
    // The word was the last one finished when a later word boundary was reached with a colon
    // read in between.
    bool isJustBeforeAColon = false;
    // A quoted run was open when the word was finished.
    bool wasInQuotes = false;

    // The same word at the same place: the text as written and the range; the flags and the
    // lower-cased text take no part.
    bool operator==(const SentenceComponent& other) const
    {
        return position == other.position && textOriginalCase == other.textOriginalCase;
    }

    // The words of `text` in the order in which they end. The first `startPositionOffset`
    // characters (grapheme clusters) are skipped; positions still count from the start of the
    // text. A negative offset counts as 0.
    static std::vector<SentenceComponent> parseWords(
        const QString& text, qsizetype startPositionOffset = 0);
};

// Hashes a word by its range, which equal words share; for sets of the words of one text.
struct SentenceComponentHash {
    size_t operator()(const SentenceComponent& word) const noexcept
    {
        return std::hash<qsizetype>()(word.position.lowerBound) * 31
            + std::hash<qsizetype>()(word.position.upperBound);
    }
};

// Words looked up by equality: parsing a long text must not test membership in a list.
using SentenceComponentSet = std::unordered_set<SentenceComponent, SentenceComponentHash>;

// The position of every word as a text-field range. `withinString` names the text the offsets
// count from; the offsets are those of the tokenized text and are not changed.
std::vector<TextRange> partLocationsToRanges(
    const std::vector<SentenceComponent>& parts, const QString& withinString);

} // namespace trawler
