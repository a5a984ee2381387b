// How a row's name relates to the query words: the relevance score and the found-word marks.
#include "Dragnet/language/LanguageText.h"
#include "Dragnet/language/SentenceComponent.h"
#include "Dragnet/results/DecomposedText.h"
#include "Dragnet/results/UINode.h"
#include "Platform/foundation/AsciiCase.h"
#include "Toolbelt/StringExtensions.h"

#include <QVarLengthArray>
#include <algorithm>

namespace trawler {

namespace {

    constexpr int firstWordsDiffer = 101;
    constexpr int missingWord = 100;
    constexpr int wordOutOfPlace = 101;

    bool isAsciiBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

    using platform::asciiLower;

    // The name words of an ASCII name that holds no quote and no colon: the runs between blanks.
    // The tokenizer finds exactly these words in such a name, so the costly path is not needed.
    bool asciiNameWords(QStringView name, QVarLengthArray<QStringView, 16>& words)
    {
        // -1 means that no word is open; otherwise this is the index where the current word began.
        // "My file.txt" yields "My" and "file.txt".
        qsizetype start = -1;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t c = name[i].unicode();
            // Words found so far stay in the list when this returns false, so the caller may use
            // the list only after true. The words are views into the name, which has to outlive
            // them.
            if (c >= 0x80 || c == u'"' || c == u'\'' || c == u':')
                return false;
            if (isAsciiBlank(c)) {
                if (start >= 0)
                    words.append(name.mid(start, i - start));
                start = -1;
            } else if (start < 0) {
                start = i;
            }
        }
        // A name that does not end in a blank still has its last word open here.
        if (start >= 0)
            words.append(name.mid(start));
        return true;
    }

    // Whether the ASCII name word, lower-cased, is the (lower-cased) search word.
    bool asciiWordEquals(QStringView nameWord, const QString& searchWord)
    {
        // Text outside ASCII can be canonically equal to ASCII text, as U+037E is to the
        // semicolon, so neither length nor single units may be compared here.
        if (!toolbelt::isAscii(QStringView(searchWord)))
            return LanguageText::canonicallyEqual(nameWord.toString().toLower(), searchWord);
        if (nameWord.size() != searchWord.size())
            return false;
        for (qsizetype i = 0; i < nameWord.size(); ++i) {
            if (asciiLower(nameWord[i].unicode()) != searchWord[i].unicode())
                return false;
        }
        return true;
    }

    // Where the ASCII word first occurs in the ASCII name, letter case ignored; -1 when nowhere.
    qsizetype asciiIndexOf(QStringView name, QStringView word)
    {
        // Negative when the word is longer than the name; the loop then does not run and the
        // result is -1.
        const qsizetype last = name.size() - word.size();
        for (qsizetype at = 0; at <= last; ++at) {
            qsizetype i = 0;
            while (i < word.size()
                && asciiLower(name[at + i].unicode()) == asciiLower(word[i].unicode()))
                ++i;
            if (i == word.size())
                return at;
        }
        return -1;
    }

    // Adds 100 for each search word not found and 101 for each one found out of place. For the
    // name words annual, report, 2023, the query "annual report" scores 0, "annual report draft"
    // 100 for the missing word, and "annual 2023" 101 for the skipped one. Both lists must already
    // be in a form that equal can compare.
    template <class Words, class Equal>
    int score(const Words& nameWords, const QStringList& searchWords, Equal equal)
    {
        // Two empty lists count as equal and end with a score of 0; if only one is empty, the
        // first words differ.
        const bool firstWordsEqual = nameWords.isEmpty()
            ? searchWords.isEmpty()
            : !searchWords.isEmpty() && equal(nameWords[0], searchWords[0]);
        if (!firstWordsEqual)
            return firstWordsDiffer;
        int found = 0;
        int penalty = 0;
        qsizetype previous = 0;
        for (const QString& searchWord : searchWords) {
            qsizetype index = -1;
            // The first match counts, so a word that occurs twice in the name is placed at its
            // earlier position.
            for (qsizetype i = 0; i < nameWords.size(); ++i) {
                if (equal(nameWords[i], searchWord)) {
                    index = i;
                    break;
                }
            }
            // A missing word leaves previous alone, so the next search word is judged against the
            // last one that was found.
            if (index < 0)
                continue;
            ++found;
            // In place means at the position of the previous match or directly after it. With
            // previous = 1, the indices 1 and 2 are free, while 0 and 3 cost 101.
            if (index >= previous + 2 || index < previous)
                penalty += wordOutOfPlace;
            previous = index;
        }
        return missingWord * (int(searchWords.size()) - found) + penalty;
    }

} // namespace

// Tries the cheap split at blanks first and falls back to the tokenizer when the name holds a
// quote, a colon or anything outside ASCII. Both ways end in the same scoring, so the results are
// comparable between rows.
int UINode::magicSortNumber(const QString& fName, const QStringList& searchWords)
{
    QVarLengthArray<QStringView, 16> asciiWords;
    if (asciiNameWords(fName, asciiWords))
        return score(asciiWords, searchWords, asciiWordEquals);

    std::vector<SentenceComponent> parts
        = SentenceComponent::parseWords(LanguageText::lowered(fName), 0);
    QStringList nameWords;
    nameWords.reserve(qsizetype(parts.size()));
    for (SentenceComponent& part : parts)
        nameWords.append(std::move(part.textLowered));
    return score(nameWords, searchWords, [](const QString& nameWord, const QString& searchWord) {
        return LanguageText::canonicallyEqual(nameWord, searchWord);
    });
}

HighlightedName UINode::attributedDisplayName(
    const QString& displayName, const QStringList& searchWords)
{
    HighlightedName highlighted { displayName, {} };
    const bool asciiName = toolbelt::isAscii(QStringView(displayName));
    // Built when the first word needs it and reused for the remaining words, so purely ASCII cases
    // never pay for it.
    std::optional<DecomposedText> folded;
    for (const QString& searchWord : searchWords) {
        if (searchWord.isEmpty())
            continue;
        qsizetype start = -1;
        qsizetype end = -1;
        if (asciiName && toolbelt::isAscii(QStringView(searchWord))) {
            start = asciiIndexOf(displayName, searchWord);
            // Meaningful only if the word was found; with start at -1 the word is skipped below.
            end = start + searchWord.size();
        } else {
            if (!folded)
                folded.emplace(displayName, true);
            // Lower-cased and decomposed so that it can be looked up in the folded name, where an
            // accented letter may take more units than in the original.
            const QString word = searchWord.toLower().normalized(QString::NormalizationForm_D);
            const qsizetype at = word.isEmpty() ? -1 : folded->text.indexOf(word);
            if (at >= 0) {
                // The match is in folded positions, which the two tables lead back to positions in
                // the original name. The end comes from the last matched unit, hence the - 1.
                start = folded->sourceStart[std::size_t(at)];
                end = folded->sourceEnd[std::size_t(at + word.size() - 1)];
            }
        }
        if (start < 0)
            continue;
        // Keeps the range inside the text, as HighlightedName promises; a range left empty by this
        // is not recorded.
        start = std::clamp<qsizetype>(start, 0, displayName.size());
        end = std::clamp<qsizetype>(end, start, displayName.size());
        if (end > start)
            highlighted.ranges.push_back({ start, end - start });
    }
    return highlighted;
}

QColor foundWordHighlightColor(const QPalette& palette)
{
    // Halfway between the selection colour and the view's background, so that the text stays
    // readable on light and dark palettes alike.
    const QColor selection = palette.color(QPalette::Highlight);
    const QColor base = palette.color(QPalette::Base);
    // Averages each channel: a selection red of 0.2 on a base red of 1.0 gives 0.6. The result is
    // opaque, since no alpha is passed on.
    return QColor::fromRgbF((selection.redF() + base.redF()) / 2,
        (selection.greenF() + base.greenF()) / 2, (selection.blueF() + base.blueF()) / 2);
}

// The first format carries the font for the whole name. The marks after it set only a background,
// so they leave the font to the first one, and overlapping marks all use the same colour.
AttributedString HighlightedName::attributed(const QPalette& palette, const QFont& font) const
{
    AttributedString string;
    string.string = text;
    QTextLayout::FormatRange whole;
    whole.start = 0;
    whole.length = text.size();
    whole.format.setFont(font);
    string.formats.append(whole);
    const QColor highlight = foundWordHighlightColor(palette);
    for (const TextRange& range : ranges) {
        QTextLayout::FormatRange marked;
        marked.start = range.location;
        marked.length = range.length;
        marked.format.setBackground(highlight);
        string.formats.append(marked);
    }
    return string;
}

} // namespace trawler
