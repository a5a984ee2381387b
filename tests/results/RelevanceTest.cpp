// The relevance score of a name for the query words, and the marks on the found words.
#include "Dragnet/results/UINode.h"
#include "QtPrinters.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// The marked parts of the name, in search-word order.
QStringList marked(const QString& name, const char* searchWords)
{
    const HighlightedName highlighted = UINode::attributedDisplayName(name, words(searchWords));
    EXPECT_EQ(highlighted.text, name);
    QStringList parts;
    for (const TextRange& range : highlighted.ranges) {
        EXPECT_GE(range.location, 0);
        EXPECT_LE(range.location + range.length, name.size());
        parts.append(name.mid(range.location, range.length));
    }
    return parts;
}

} // namespace

TEST(MagicSortNumber, ScoresOfTheNameWords)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        { "Annual Report 2019.pdf", "annual report", 0 },
        { "Annual Report 2019.pdf", "annual 2019.pdf", 101 }, // two places after annual
        { "Annual Report 2019.pdf", "report", 101 }, // first words differ
        { "Annual Report 2019.pdf", "annual budget", 100 },
        { "Annual Report 2019.pdf", "annual budget tax", 200 },
        { "Annual Report 2019.pdf", "report annual", 101 },
        { "Annual Report 2019.pdf", "annual 2019.pdf report", 202 },
        { "notes notes.txt", "notes notes", 0 },
        { "Report annual.txt", "port an", 101 },
        { "annual report.pdf", "annual report.pdf", 0 },
        { "annual-report.pdf", "annual", 101 }, // dashes do not separate words
        { "a.txt", "", 101 },
        { "", "", 0 },
        { "   ", "", 0 },
        { "", "a", 101 },
        // Quotes and colons take the tokenizer's way: a colon ends a word, quotes group.
        { "Todo: list.txt", "todo list.txt", 0 },
        { "\"My Files\" backup", "my files", 101 },
        // Letters beyond ASCII: lower-cased and compared as canonically equal texts.
        { "\u00c9T\u00c9 photos", "\u00e9t\u00e9 photos", 0 },
        { "E\u0301te\u0301 photos", "\u00e9t\u00e9", 0 },
        { "Stra\u00dfe plan", "stra\u00dfe plan", 0 },
    };
    for (const auto& [name, searchWords, score] : cases)
        EXPECT_EQ(UINode::magicSortNumber(QString::fromUtf8(name), words(searchWords)), score)
            << name << " / " << searchWords;
}

TEST(MagicSortNumber, LineBreaksAndTabsSeparateWords)
{
    EXPECT_EQ(
        UINode::magicSortNumber(QStringLiteral("annual\treport\r\nx"), words("annual report x")),
        0);
}

TEST(FoundWordHighlight, FirstOccurrenceOfEachWordLetterCaseIgnored)
{
    EXPECT_EQ(
        marked(QStringLiteral("Report annual.txt"), "port an"), QStringList({ "port", "an" }));
    EXPECT_EQ(marked(QStringLiteral("REPORT annual.txt"), "report"), QStringList({ "REPORT" }));
    EXPECT_EQ(marked(QStringLiteral("notes notes.txt"), "notes"), QStringList({ "notes" }));
    EXPECT_EQ(
        UINode::attributedDisplayName(QStringLiteral("notes notes.txt"), words("notes")).ranges,
        (std::vector<TextRange> { { 0, 5 } }));
    EXPECT_EQ(marked(QStringLiteral("Annual Report.pdf"), "report annual xyz"),
        QStringList({ "Report", "Annual" }));
    EXPECT_TRUE(marked(QStringLiteral("a.txt"), "").isEmpty());
}

TEST(FoundWordHighlight, NamesThatChangeLengthWhenLowerCasedKeepTheirMarksInside)
{
    // "İ" lower-cases to two code units: a range found in the lower-cased text would sit one
    // place too far right, and at the end of the name past its end.
    EXPECT_EQ(
        marked(QString::fromUtf8("\u0130\u0130 report.txt"), "report"), QStringList({ "report" }));
    EXPECT_EQ(
        marked(QString::fromUtf8("\u0130stanbul \u0130zmir"), "zmir"), QStringList({ "zmir" }));
    EXPECT_EQ(marked(QString::fromUtf8("AB\u0130"), "abi\u0307"), QStringList({ "AB\u0130" }));
    EXPECT_EQ(marked(QString::fromUtf8("AB\u0130"), "i\u0307"), QStringList({ "\u0130" }));
    // Part of a letter's lower-case form marks the whole letter.
    EXPECT_EQ(marked(QString::fromUtf8("AB\u0130"), "abi"), QStringList({ "AB\u0130" }));
}

TEST(FoundWordHighlight, ComposedAndDecomposedLettersMatch)
{
    EXPECT_EQ(marked(QString::fromUtf8("Caf\u00e9 Menu.pdf"), "cafe\u0301"),
        QStringList({ "Caf\u00e9" }));
    EXPECT_EQ(marked(QString::fromUtf8("Cafe\u0301 Menu.pdf"), "caf\u00e9 menu"),
        QStringList({ "Cafe\u0301", "Menu" }));
    EXPECT_EQ(marked(QString::fromUtf8("\U0001F600 smile.png"), "smile"), QStringList({ "smile" }));
}

TEST(FoundWordHighlight, DrawnWithTheFontOverAllAndTheColourBehindTheWords)
{
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(0, 0, 200));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    EXPECT_EQ(foundWordHighlightColor(palette), QColor::fromRgbF(0.5, 0.5, (200 / 255.0 + 1) / 2));

    QFont font;
    font.setPointSize(12);
    const AttributedString drawn
        = UINode::attributedDisplayName(QStringLiteral("Report annual.txt"), words("port"))
              .attributed(palette, font);
    EXPECT_EQ(drawn.string, QStringLiteral("Report annual.txt"));
    ASSERT_EQ(drawn.formats.size(), 2);
    EXPECT_EQ(drawn.formats[0].start, 0);
    EXPECT_EQ(drawn.formats[0].length, 17);
    EXPECT_EQ(drawn.formats[0].format.font().pointSize(), 12);
    EXPECT_EQ(drawn.formats[1].start, 2);
    EXPECT_EQ(drawn.formats[1].length, 4);
    EXPECT_EQ(drawn.formats[1].format.background().color(), foundWordHighlightColor(palette));
    EXPECT_TRUE(drawn.toHtml().contains(QStringLiteral("background-color:")));
}
