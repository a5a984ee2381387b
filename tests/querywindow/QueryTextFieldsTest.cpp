/*
 * Drives the query field with simulated keys, the clipboard and text set by the program, then
 * checks what is parsed, coloured, suggested and searched. Parsing, command colours and
 * completions follow a change at once, while the search, the red of unrecognised words and the end
 * of a suggestion wait until harness.advance() lets their delay pass. In the fixture a recorder
 * stands as the field's delegate and counts the searches asked for. The last two tests open a
 * whole query window through the harness and look at the search sources it creates and at dragging
 * by its empty space.
 */
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/SearchAutoComplete.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/ReadableColor.h"
#include "Dragnet/querywindow/WindowMoveArea.h"
#include "Platform/dispatch/Operation.h"
#include "QtPrinters.h"
#include "QueryWindowHarness.h"
#include "RecordingContentController.h"
#include "ShotPalettes.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace trawler;
using testsupport::QueryWindowHarness;
using testsupport::RecordingContentController;

namespace {

// The window around the field: it records the keys the field lets through, and holds a second
// field that Tab would move the focus to.
class FieldWindow : public QWidget {
public:
    FieldWindow()
    {
        // The second field follows the query field in the focus order, so a Tab the query field
        // did not keep for itself would land there.
        auto* layout = new QHBoxLayout(this);
        fields = new QueryTextFieldsVC(this);
        next = new QLineEdit(this);
        layout->addWidget(fields);
        layout->addWidget(next);
    }
    QueryTextFieldsVC* fields = nullptr;
    QLineEdit* next = nullptr;
    QList<int> keysLetThrough;

protected:
    // Qt passes a key on to the parent when the focused child ignores it, so a key recorded here
    // is one the query field did not keep. The base class is not called: the key ends here.
    void keyPressEvent(QKeyEvent* event) override { keysLetThrough.append(event->key()); }
};

// Supplies one fixed name, so the suggestions do not depend on the applications installed on the
// machine.
class ApplicationNames : public ApplicationNamesSource {
public:
    QStringList namesOfAllApps() override
    {
        return { QStringLiteral("org.gnome.Calculator.desktop") };
    }
};

class QueryTextFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A caret that does not blink keeps two grabs of the field comparable pixel by pixel.
        QApplication::setCursorFlashTime(0);
        window.resize(700, 60);
        window.show();
        // Keyboard focus takes effect only in an active window, so this comes after show() and
        // before setFocus().
        QApplication::setActiveWindow(&window);
        fields()->delegate.reset(&recorder);
        field()->setFocus();
        // As the window does when it is shown.
        fields()->setAutoCompleteString();
    }

    QueryTextFieldsVC* fields() { return window.fields; }
    QueryTextField* field() { return window.fields->searchInput; }
    const AutoCompleteSuggestionTextField& below() { return *window.fields->searchInputBelowText; }
    void type(const QString& text) { QTest::keyClicks(field(), text); }
    void clear()
    {
        // Setting the text starts no search itself, but earlier typing may have left one waiting.
        // Time is advanced first and the counter zeroed last, so that such a search is not charged
        // to the next case.
        fields()->setStringValue(QString());
        harness.advance(10);
        recorder.searches = 0;
    }

    // The colour the field shows at a position of its text (invalid: the standard colour).
    QColor colourAt(qsizetype position)
    {
        // A range covers its start but not its end: start 9 and length 5 colour positions 9 to 13.
        for (const QTextLayout::FormatRange& range : field()->shownFormats())
            if (position >= range.start && position < range.start + range.length)
                return range.format.foreground().color();
        return {};
    }
    // Looks at the first occurrence only. A word that is not in the text gives -1, which lies in
    // no range and so reads as uncoloured; pass words the text really holds.
    QColor colourOf(const QString& word) { return colourAt(field()->text().indexOf(word)); }
    // The query language's colours as the field shows them: made to read on its background.
    QColor shown(const QColor& color)
    {
        return ReadableColor::against(color, field()->palette().color(QPalette::Base));
    }

    // The order of these members matters. The window is destroyed before the recorder its field
    // reports to, and the two colours are worked out last because shown() reads the palette of the
    // field inside the window.
    QueryWindowHarness harness;
    RecordingContentController recorder;
    FieldWindow window;
    const QColor blue = shown(StyledQueryString::recognisedCommandColor());
    const QColor red = shown(StyledQueryString::unrecognisedCommandColor());
};

} // namespace

TEST_F(QueryTextFields, APastedTextKeepsItsFirstLine)
{
    struct Case {
        QString pasted;
        QString kept;
        QString below;
    };
    for (const Case& c :
        { Case { "alpha\nbeta", "alpha", "" }, Case { "alpha\r\nbeta", "alpha", "" },
            Case { "\nbeta", "", "Search" }, Case { "one line", "one line", "" } }) {
        // Without this the paste would be inserted into the text kept from the case before.
        clear();
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field()->text(), c.kept) << qPrintable(c.pasted);
        EXPECT_EQ(fields()->currentQuery->baseString, c.kept);
        // An empty field shows "Search" behind it, so the paste that begins with a line break, of
        // which nothing is kept, brings that word back.
        EXPECT_EQ(below().stringValue(), c.below) << qPrintable(c.pasted);
    }
}

TEST_F(QueryTextFields, ALongPasteIsCutWhereTheParserStopsAndTheFieldSaysSo)
{
    // A hostile paste is parsed on every keystroke: the field keeps only what the parser takes,
    // and tells the user that the rest was left out.
    const qsizetype most = QueryContainer::maximumParsedLength;
    clear();
    EXPECT_TRUE(fields()->lengthNotice().isEmpty());
    // Seven characters repeated 150,000 times make 1,050,000, far more than the parser takes.
    const QString megabyte = QString(QStringLiteral("report ")).repeated(150000);
    QGuiApplication::clipboard()->setText(megabyte);
    QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field()->text(), megabyte.left(most));
    EXPECT_EQ(fields()->currentQuery->baseString.size(), most);
    EXPECT_EQ(fields()->lengthNotice(), QueryTextFieldsVC::lengthNoticeText());
    EXPECT_EQ(field()->toolTip(), QueryTextFieldsVC::lengthNoticeText());
    EXPECT_TRUE(QueryTextFieldsVC::lengthNoticeText().contains(QStringLiteral("8,192")));

    // A key typed into the full field is left out too, and said again.
    type(QStringLiteral("x"));
    // The caret stands at the end after the paste, so the new "x" is itself the excess and the
    // text stays exactly as it was.
    EXPECT_EQ(field()->text(), megabyte.left(most));
    EXPECT_EQ(fields()->lengthNotice(), QueryTextFieldsVC::lengthNoticeText());

    // Once an edit fits, the notice goes.
    QTest::keyClick(field(), Qt::Key_Backspace);
    // One character below the limit the text fits again, and notice and tool tip must go together.
    EXPECT_EQ(field()->text().size(), most - 1);
    EXPECT_TRUE(fields()->lengthNotice().isEmpty());
    EXPECT_TRUE(field()->toolTip().isEmpty());

    // A text put in by the program (a history entry) is cut and told the same way.
    fields()->setStringValue(megabyte);
    EXPECT_EQ(field()->text(), megabyte.left(most));
    EXPECT_EQ(fields()->lengthNotice(), QueryTextFieldsVC::lengthNoticeText());
}

TEST_F(QueryTextFields, TheCutDropsTheEndOfWhatWasInsertedAndKeepsTheRest)
{
    const qsizetype most = QueryContainer::maximumParsedLength;
    // One character to the reader but two UTF-16 units in a QString, which is what the limit
    // counts.
    const QString face = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString text;
        qsizetype cursor;
        QString kept;
        qsizetype keptCursor;
    };
    const QString full = QString(most, QLatin1Char('a'));
    // The excess is taken from just before the caret, where the insertion ended. In the middle
    // case the text is 3 units too long with the caret at 13, so units 10 to 12 go and the caret
    // returns to 10. In the last case the text is 1 unit too long, but both units of the pair go,
    // leaving one less than the limit.
    for (const Case& c : {
             Case { "fits", QStringLiteral("abc"), 1, QStringLiteral("abc"), 1 },
             Case { "inserted at the end", full + QStringLiteral("xyz"), most + 3, full, most },
             // Pasted in the middle: the text after the caret stays.
             Case { "inserted in the middle", full.left(10) + QStringLiteral("xyz") + full.mid(10),
                 13, full.left(10) + full.mid(10), 10 },
             // A character outside the basic plane is never cut in half.
             Case { "a pair at the cut", full.left(most - 1) + face, most + 1, full.left(most - 1),
                 most - 1 },
         }) {
        // The function moves the caret through its second argument, so it gets a copy that can be
        // compared afterwards.
        qsizetype cursor = c.cursor;
        EXPECT_EQ(QueryTextFieldsVC::cutToParsedLength(c.text, cursor), c.kept) << c.name;
        EXPECT_EQ(cursor, c.keptCursor) << c.name;
    }
}

TEST_F(QueryTextFields, TypingSearchesOnceThePauseAfterTheLastKeyHasPassed)
{
    type(QStringLiteral("rep"));
    harness.advance(0.5);
    type(QStringLiteral("ort"));
    // Counted from the first keys, more than the full delay has now passed. That nothing was
    // searched shows that the second burst started the wait again; the next 0.02 takes it 0.01
    // past the end.
    harness.advance(QueryTextFieldsVC::searchDelay - 0.01);
    EXPECT_EQ(recorder.searches, 0);
    harness.advance(0.02);
    EXPECT_EQ(recorder.searches, 1);
    EXPECT_EQ(fields()->currentQuery->baseString, QStringLiteral("report"));
}

TEST_F(QueryTextFields, ReturnSearchesAtOnceAndDropsTheSearchWaitingForThePause)
{
    QSignalSpy returns(field(), &QLineEdit::returnPressed);
    type(QStringLiteral("report"));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(recorder.searches, 1);
    // The field's own Return handling follows.
    EXPECT_EQ(returns.count(), 1);
    // Long enough for the search that the typing had scheduled to run, had Return left it waiting.
    harness.advance(QueryTextFieldsVC::searchDelay * 2);
    EXPECT_EQ(recorder.searches, 1) << "the text is not searched a second time";
    // The recorder counts apart the searches that come from the pause. Return's search is not one
    // of them; the one after the "s" below is.
    EXPECT_EQ(recorder.searchesAfterTyping, 0);

    // Typing after Return waits for its pause again.
    type(QStringLiteral("s"));
    harness.advance(QueryTextFieldsVC::searchDelay);
    EXPECT_EQ(recorder.searches, 2);
    EXPECT_EQ(recorder.searchesAfterTyping, 1);
}

TEST_F(QueryTextFields, CommandWordsAreColouredAtOnceOnTheCharactersTyped)
{
    // Lower-casing "İ" gives two units: the colours still land on the typed words.
    for (const QString& text : { QStringLiteral("report : modified today"),
             QStringLiteral("\u0130\u0130 : modified today") }) {
        // In the second text "modified" starts at 5 as typed, but at 7 once lower-cased, as each
        // of the two letters before it grows by a unit. Positions found in the lower-cased text
        // would colour the wrong characters.
        fields()->setStringValue(text);
        EXPECT_EQ(colourOf(QStringLiteral("modified")), blue) << qPrintable(text);
        EXPECT_EQ(colourOf(QStringLiteral("today")), blue);
        EXPECT_EQ(colourAt(text.size() - 1), blue);
        EXPECT_FALSE(colourAt(0).isValid());
        EXPECT_FALSE(colourOf(QStringLiteral(":")).isValid());
    }
}

TEST_F(QueryTextFields, AWordThatMakesNoCommandTurnsRedOnceTheTextStoodStill)
{
    type(QStringLiteral("report : zebra"));
    // While a word is still being typed it may yet become a command, so it keeps the standard
    // colour at first.
    EXPECT_FALSE(colourOf(QStringLiteral("zebra")).isValid());
    harness.advance(QueryTextFieldsVC::errorHiliteDelay - 0.1);
    EXPECT_FALSE(colourOf(QStringLiteral("zebra")).isValid());

    // Each change starts the wait again.
    type(QStringLiteral("s"));
    harness.advance(QueryTextFieldsVC::errorHiliteDelay - 0.1);
    EXPECT_FALSE(colourOf(QStringLiteral("zebras")).isValid());
    // 0.1 short of the delay plus 0.2 is 0.1 past it, counted from the "s" and not from the first
    // keys.
    harness.advance(0.2);
    EXPECT_EQ(colourOf(QStringLiteral("zebras")), red);
    EXPECT_EQ(colourAt(field()->text().size() - 1), red);
    EXPECT_FALSE(colourOf(QStringLiteral("report")).isValid());
}

TEST_F(QueryTextFields, CommandWordsReadOnTheFieldInTheLightAndTheDarkPalette)
{
    for (const auto& [name, palette] : { std::pair { "light", testsupport::lightPalette() },
             std::pair { "dark", testsupport::darkPalette() } }) {
        SCOPED_TRACE(name);
        window.setPalette(palette);
        const QColor background = field()->palette().color(QPalette::Base);
        // The palette is set on the window and has to reach the field; otherwise the contrast
        // below would be measured against the wrong background.
        ASSERT_EQ(background, palette.color(QPalette::Base));
        clear();
        type(QStringLiteral("report : modified today zebra"));
        // "modified" and "today" are coloured at once, but "zebra" has its colour only after this
        // delay.
        harness.advance(QueryTextFieldsVC::errorHiliteDelay + 0.1);
        for (const char* word : { "modified", "today", "zebra" }) {
            const QColor colour = colourOf(QString::fromLatin1(word));
            ASSERT_TRUE(colour.isValid()) << word;
            EXPECT_GE(ReadableColor::contrast(colour, background), ReadableColor::minimumContrast)
                << word << " in " << qPrintable(colour.name()) << " on "
                << qPrintable(background.name());
        }
        // Still the language's two colours, told apart at a glance.
        EXPECT_GT(colourOf(QStringLiteral("modified")).blue(),
            colourOf(QStringLiteral("modified")).red());
        EXPECT_GT(
            colourOf(QStringLiteral("zebra")).red(), colourOf(QStringLiteral("zebra")).blue());
    }
    // A change of theme while the text stands recolours it.
    window.setPalette(testsupport::lightPalette());
    // The text was typed under the dark palette, the last of the loop. Good contrast here means
    // that its colours were worked out again without any edit.
    EXPECT_GE(ReadableColor::contrast(
                  colourOf(QStringLiteral("modified")), field()->palette().color(QPalette::Base)),
        ReadableColor::minimumContrast);
}

TEST_F(QueryTextFields, AChangeThatLeavesNoUnrecognisedWordCancelsTheRedAndKeepsTheText)
{
    type(QStringLiteral(": tod"));
    ASSERT_TRUE(fields()->previousErrorHiliteOperation);
    // Keeps hold of the waiting operation, because the field lets go of its own pointer when it
    // cancels it.
    const auto pending = fields()->previousErrorHiliteOperation;
    type(QStringLiteral("ay"));
    EXPECT_TRUE(pending->isCancelled());
    EXPECT_FALSE(fields()->previousErrorHiliteOperation);
    // Well past the moment the red would have come, to show that the cancelled operation neither
    // recolours the word nor touches the text.
    harness.advance(QueryTextFieldsVC::errorHiliteDelay + 1);
    EXPECT_EQ(field()->text(), QStringLiteral(": today"));
    EXPECT_EQ(colourOf(QStringLiteral("today")), blue);
}

TEST_F(QueryTextFields, TheCompletionShowsBehindTheTextAndTabTakesItEvenAfterItVanished)
{
    type(QStringLiteral(": modi"));
    EXPECT_EQ(below().stringValue(), QStringLiteral(": modified"));
    // ": modi" is 6 characters long. That part of the suggestion is kept clear because the field
    // draws it itself, and only the remaining "fied" shows.
    EXPECT_EQ(below().clearTextLength(), 6);
    EXPECT_EQ(below().visibleText(), QStringLiteral("fied"));
    EXPECT_TRUE(below().extraTextSuggestion.isEmpty());

    harness.advance(QueryTextFieldsVC::suggestionLifetime);
    EXPECT_EQ(below().stringValue(), QString());
    EXPECT_EQ(recorder.searches, 1);

    // The suggestion is no longer displayed, but its result is still remembered, and Tab takes it
    // from there.
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_EQ(field()->text(), QStringLiteral(": modified"));
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(colourOf(QStringLiteral("modified")), blue);
    // Taking a completion counts as a change to the text: it is searched after the usual pause, on
    // top of the search for ": modi".
    harness.advance(QueryTextFieldsVC::searchDelay);
    EXPECT_EQ(recorder.searches, 2);
}

TEST_F(QueryTextFields, TabWithoutACompletionChangesNothingAndKeepsTheFocus)
{
    type(QStringLiteral("zqxw"));
    harness.advance(1);
    ASSERT_FALSE(fields()->lastAutoCompleteResult);
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_EQ(field()->text(), QStringLiteral("zqxw"));
    // The field keeps Tab even with nothing to complete, so the focus does not jump away in the
    // middle of typing.
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_FALSE(window.next->hasFocus());
    harness.advance(1);
    // The one search belongs to the typed word; Tab adds none.
    EXPECT_EQ(recorder.searches, 1);
}

TEST_F(QueryTextFields, AnEmptyFieldSaysSearchUntilEscapeAndEscapeGoesOnToTheWindow)
{
    EXPECT_EQ(below().stringValue(), QStringLiteral("Search"));
    // Unlike a completion, the word "Search" has no lifetime and stays until a key changes it.
    harness.advance(QueryTextFieldsVC::suggestionLifetime + 1);
    EXPECT_EQ(below().stringValue(), QStringLiteral("Search"));
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(below().stringValue(), QString());
    // Escape does two things: it clears the suggestion and still travels on to the window, which
    // may have its own use for it.
    EXPECT_EQ(window.keysLetThrough, QList<int> { Qt::Key_Escape });

    type(QStringLiteral(": modi"));
    ASSERT_FALSE(below().visibleText().isEmpty());
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(below().stringValue(), QString());
    EXPECT_EQ(field()->text(), QStringLiteral(": modi"));
}

TEST_F(QueryTextFields, AnApplicationNameHoldingTheWordComesAsAHintThatVanishes)
{
    SearchAutoComplete::shared().setApplicationNamesSource(std::make_shared<ApplicationNames>());
    type(QStringLiteral("calc"));
    // The completer is shared by the whole process, so the source is taken out again before later
    // tests run. The suggestion was already made while typing and does not need it any more.
    SearchAutoComplete::shared().setApplicationNamesSource(nullptr);
    EXPECT_EQ(below().stringValue(), QStringLiteral("calc"));
    EXPECT_EQ(below().visibleText(), QString());
    // The typed word sits inside the name and not at its start, so the name cannot continue the
    // text and is shown beside it as a hint, in lower case.
    EXPECT_EQ(below().extraTextSuggestion, QStringLiteral("org.gnome.calculator.desktop"));
    harness.advance(QueryTextFieldsVC::suggestionLifetime);
    EXPECT_EQ(below().extraTextSuggestion, QString());
}

TEST_F(QueryTextFields, SettingTheTextThroughTheInterfaceParsesAtOnceButStartsNoSearch)
{
    QueryTextFieldsInterface& asSeenByThePopup = *fields();
    asSeenByThePopup.setStringValue(QStringLiteral("report : today"));
    EXPECT_EQ(asSeenByThePopup.stringValue(), QStringLiteral("report : today"));
    EXPECT_EQ(fields()->currentQuery->commandsFoundInQuery.size(), 1u);
    EXPECT_EQ(colourOf(QStringLiteral("today")), blue);
    harness.advance(QueryTextFieldsVC::searchDelay * 3);
    EXPECT_EQ(recorder.searches, 0);

    // "report : " is 9 characters long, so start 9 and length 5 cover "today".
    asSeenByThePopup.setSelection({ 9, 5 });
    EXPECT_EQ(field()->selectedText(), QStringLiteral("today"));
    EXPECT_TRUE(field()->hasFocus());
    // A range past the end selects what there is.
    asSeenByThePopup.setSelection({ 9, 50 });
    EXPECT_EQ(field()->selectedText(), QStringLiteral("today"));
}

TEST_F(QueryTextFields, TheCompletionIsDrawnRightAfterTheTypedTextAndTheWordsInColour)
{
    type(QStringLiteral(": modified la"));
    const auto geometry = field()->suggestionGeometry();
    ASSERT_TRUE(geometry);
    // Two pictures of the same text are compared, one with the completion and one after Escape has
    // removed it. Whatever differs between them is the completion.
    const QImage withCompletion = field()->grab().toImage();
    QTest::keyClick(field(), Qt::Key_Escape);
    const QImage without = field()->grab().toImage();

    const int typedEnd = static_cast<int>(geometry->origin.x() + geometry->clearWidth);
    // Both start outside the picture on opposite sides, so the first differing pixel sets both. If
    // none differs, lastChanged stays at -1 and the assertion below ends the test.
    int firstChanged = withCompletion.width(), lastChanged = -1;
    bool blueSeen = false;
    for (int y = 0; y < withCompletion.height(); ++y) {
        for (int x = 0; x < withCompletion.width(); ++x) {
            if (withCompletion.pixel(x, y) != without.pixel(x, y)) {
                firstChanged = std::min(firstChanged, x);
                lastChanged = std::max(lastChanged, x);
            }
            // Looks for the command colour only left of the end of the typed text. The margin of
            // 60 over red leaves out greys and the soft edges of ordinary text.
            const QColor shown = without.pixelColor(x, y);
            blueSeen = blueSeen || (shown.blue() > shown.red() + 60 && x < typedEnd);
        }
    }
    ASSERT_GE(lastChanged, 0);
    // The completion must not paint over what was typed; one pixel is allowed for rounding and
    // soft edges.
    EXPECT_GE(firstChanged, typedEnd - 1);
    // "la" is completed to "last", so the change may reach no further than the width of "st" and
    // two pixels more.
    EXPECT_LE(lastChanged,
        typedEnd + QFontMetrics(field()->font()).horizontalAdvance(QStringLiteral("st")) + 2);
    EXPECT_TRUE(blueSeen);
}

TEST(QueryInputWindow, TypingInAWindowColoursCompletesAndWaitsForAWholeCommand)
{
    QueryWindowHarness harness;
    QueryWindowController* window = harness.openWindow();
    QueryTextFieldsVC* fields = QueryWindowHarness::content(window)->parts().queryTextFieldsVC;
    EXPECT_EQ(fields->searchInputBelowText->stringValue(), QStringLiteral("Search"));

    harness.type(window, QStringLiteral("report : modified la"));
    EXPECT_EQ(fields->searchInputBelowText->visibleText(), QStringLiteral("st"));
    harness.advance(QueryTextFieldsVC::searchDelay);
    // Words that make no command yet: nothing is searched.
    EXPECT_TRUE(harness.sources.empty());

    harness.type(window, QStringLiteral("st week"));
    // The same pause as before, but the words now make a whole command, so exactly one source is
    // created, with the complete text.
    harness.advance(QueryTextFieldsVC::searchDelay);
    ASSERT_EQ(harness.sources.size(), 1u);
    EXPECT_EQ(
        harness.lastSource()->query()->baseString, QStringLiteral("report : modified last week"));
}

TEST(QueryInputWindow, TheSearchBarsEmptySpaceMovesTheWindow)
{
    QueryWindowHarness harness;
    QueryWindowContentController* content = QueryWindowHarness::content(harness.openWindow());
    auto* area = content->findChild<WindowMoveArea*>();
    ASSERT_TRUE(area);
    int moves = 0;
    // Stands in for the real window move: it counts the call and returns true.
    area->startMove = [&](QWindow*) { return ++moves > 0; };

    // Two pixels below the top edge, in the middle: empty space of the search bar rather than the
    // field.
    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(content->width() / 2, 2));
    EXPECT_EQ(moves, 1);
    // This press and the two after it must not move the window: one lands in the field, one at the
    // bottom of the content, and one is on the bar but with the right button. The count therefore
    // stays at 1.
    QTest::mousePress(
        content->parts().queryTextFieldsVC->searchInput, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(
        content, Qt::LeftButton, {}, QPoint(content->width() / 2, content->height() - 2));
    QTest::mousePress(content, Qt::RightButton, {}, QPoint(content->width() / 2, 2));
    EXPECT_EQ(moves, 1);
}
