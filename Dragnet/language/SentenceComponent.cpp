/*
 * Splits a text into words and notes where each stood relative to quotes and colons. `parseWords`
 * cuts the text into characters with `characterOffsets`, classifies each one and feeds it to a
 * `Reader`, which gathers the current word and turns it into a `SentenceComponent` in
 * `finishWord`. The walk goes by character, while the recorded positions are UTF-16 offsets.
 * Blanks outside quotes and closing quotes end a word; a colon only sets flags.
 */
#include "Dragnet/language/SentenceComponent.h"

#include "Dragnet/language/LanguageText.h"
#include "Toolbelt/StringExtensions.h"

#include <QTextBoundaryFinder>
#include <optional>

namespace trawler {

namespace {

    // Start offsets of every character (grapheme cluster) of `text`, followed by its length.
    std::vector<qsizetype> characterOffsets(const QString& text)
    {
        // The closing entry gives the last character an end, so a character always runs from one
        // entry to the next. `a`, CR LF, `b` gives 0, 1, 3, 4; an empty text gives just 0.
        std::vector<qsizetype> offsets;
        offsets.reserve(size_t(text.size()) + 1);
        const bool ascii = toolbelt::isAscii(QStringView(text));
        if (ascii) {
            for (qsizetype i = 0; i < text.size(); ++i) {
                // CR LF is one character, as the boundary finder would say.
                if (i > 0 && text[i] == u'\n' && text[i - 1] == u'\r')
                    continue;
                offsets.push_back(i);
            }
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
            for (qsizetype p = 0; p < text.size() && p >= 0; p = finder.toNextBoundary())
                offsets.push_back(p);
        }
        offsets.push_back(text.size());
        return offsets;
    }

    // Judges by the first code point alone, so a CR LF pair or a space with a combining mark is
    // blank. The character must not be empty.
    bool isBlank(QStringView character)
    {
        const char32_t first = character.size() >= 2 && character[0].isHighSurrogate()
                && character[1].isLowSurrogate()
            ? QChar::surrogateToUcs4(character[0], character[1])
            : character[0].unicode();
        return QChar::isSpace(first);
    }

    bool isQuote(QStringView character)
    {
        return character.size() == 1 && (character[0] == u'"' || character[0] == u'\'');
    }

    bool isColon(QStringView character) { return character.size() == 1 && character[0] == u':'; }

    class Reader {
    public:
        std::vector<SentenceComponent> components;
        QString currentWord;
        std::optional<qsizetype> wordStart;
        bool inQuotes = false;
        bool colonSeen = false;
        bool wordHasColon = false;
        bool afterColon = false;

        void finishWord(qsizetype end)
        {
            // This has to come before the current word is added, because the flag belongs to the
            // word finished earlier. In `a : b` the blank behind the colon finishes no word but
            // marks `a`.
            if (wordHasColon && !components.empty())
                components.back().isJustBeforeAColon = true;
            if (wordStart && !currentWord.isEmpty()) {
                SentenceComponent word;
                word.textLowered = LanguageText::lowered(currentWord);
                word.textOriginalCase = currentWord;
                word.position = { *wordStart, end };
                word.hasColon = wordHasColon;
                word.isAfterAColon = afterColon;
                word.wasInQuotes = inQuotes;
                components.push_back(std::move(word));
            }
            currentWord.clear();
            wordStart.reset();
            wordHasColon = false;
            // Set only after the word was stored, so in `a: b` the word `a`, which carries the
            // colon, still counts as in front of it and `b` is the first behind it.
            if (colonSeen)
                afterColon = true;
        }

        void appendCharacter(QStringView character, qsizetype position)
        {
            if (!wordStart)
                wordStart = position;
            currentWord.append(character);
        }
    };

} // namespace

std::vector<SentenceComponent> SentenceComponent::parseWords(
    const QString& text, qsizetype startPositionOffset)
{
    const std::vector<qsizetype> offsets = characterOffsets(text);
    const qsizetype characterCount = qsizetype(offsets.size()) - 1;
    const qsizetype textEnd = text.size();
    Reader reader;
    // The offset counts characters, so reading cannot start inside one. A colon in the skipped
    // part is not seen and sets no flags.
    for (qsizetype index = qMax<qsizetype>(startPositionOffset, 0); index < characterCount;
         ++index) {
        const qsizetype position = offsets[size_t(index)];
        const qsizetype next = offsets[size_t(index) + 1];
        const QStringView character = QStringView(text).mid(position, next - position);
        const bool isLast = index == characterCount - 1;
        if (isBlank(character)) {
            // Appended without setting `wordStart`, so a quoted run of nothing but blanks yields
            // no word.
            if (reader.inQuotes)
                reader.currentWord.append(character);
            else
                reader.finishWord(isLast ? textEnd : position);
        } else if (isQuote(character)) {
            if (reader.inQuotes) {
                // `finishWord` copies `inQuotes` into the word, so the run may be closed only
                // afterwards. The range includes the closing quote but not the opening one: `"last
                // week"` gives 1 to 11.
                reader.finishWord(next);
                reader.inQuotes = false;
            } else {
                reader.inQuotes = true;
            }
        } else if (isColon(character)) {
            // The word goes on behind an unquoted colon, which is left out of its text but not of
            // its range: `a:b` becomes `ab` with range 0 to 3. A quoted colon stays in the text
            // and sets the same flags.
            reader.colonSeen = true;
            reader.wordHasColon = true;
            if (reader.inQuotes)
                reader.appendCharacter(character, position);
        } else {
            reader.appendCharacter(character, position);
        }
    }
    // Finishes a word that runs up to the end, also one in a quote never closed, and lets a last
    // lone colon mark the word before it.
    reader.finishWord(textEnd);
    return std::move(reader.components);
}

std::vector<TextRange> partLocationsToRanges(
    const std::vector<SentenceComponent>& parts, const QString& /*withinString*/)
{
    std::vector<TextRange> ranges;
    ranges.reserve(parts.size());
    // A word from 5 to 9 becomes location 5, length 4.
    for (const SentenceComponent& part : parts)
        ranges.push_back(
            { part.position.lowerBound, part.position.upperBound - part.position.lowerBound });
    return ranges;
}

} // namespace trawler
