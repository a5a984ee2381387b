/*
 * Checks the way from a condition picked in a menu to a search. The text work is tested alone
 * through insertCommand, which takes the typed text and a template and returns the new text with
 * an optional selection, or nothing when the template makes no command. Other tests cover where an
 * entry's template is found and what a choice does to the field and the window, first with fakes
 * and at the end in a real window. The harness provides the language's commands, so it is built
 * before a template is used, even where a test never names it again.
 */
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchArgumentsPopupVC.h"
#include "QtPrinters.h"
#include "QueryWindowHarness.h"
#include "RecordingContentController.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

#include <ostream>

using namespace trawler;
using testsupport::QueryWindowHarness;
using testsupport::RecordingContentController;

namespace {

// The query field as the pop-up sees it.
class FakeQueryTextFields : public QueryTextFieldsInterface {
public:
    QString stringValue() const override { return text; }
    void setStringValue(const QString& value) override
    {
        text = value;
        ++writes;
    }
    void setSelection(TextRange range) override { selection = range; }

    QString text;
    // Counts every write, so a field left alone can be told from one rewritten with the same text.
    int writes = 0;
    // Stays empty until the pop-up selects something.
    std::optional<TextRange> selection;
};

// One row: typed is what the field holds, templateText is what the chosen entry adds, and expected
// is the whole text afterwards.
struct InsertionCase {
    const char* name;
    QString typed;
    QString templateText;
    QString expected;
    // The selected text, empty for no selection.
    QString selected;
    // Where the selection starts, or -1 to compare the selected text alone.
    qsizetype selectedFrom = -1;
};

// GoogleTest finds this by argument lookup and prints the row's name in messages instead of its
// raw bytes.
void PrintTo(const InsertionCase& c, std::ostream* os) { *os << c.name; }

class CommandInsertion : public ::testing::TestWithParam<InsertionCase> {
protected:
    QueryWindowHarness harness; // the language's commands, fake time
};

const QString tagRed = QStringLiteral(": tag red");

} // namespace

TEST_P(CommandInsertion, WritesTheExampleAndSelectsItsPlaceholder)
{
    const InsertionCase& c = GetParam();
    const auto insertion = SearchArgumentsPopupVC::insertCommand(c.typed, c.templateText);
    ASSERT_TRUE(insertion);
    EXPECT_EQ(insertion->text, c.expected);
    if (c.selected.isEmpty()) {
        // A row without selected text demands that there is no selection at all, not an empty one.
        EXPECT_FALSE(insertion->selection);
        return;
    }
    ASSERT_TRUE(insertion->selection);
    EXPECT_EQ(insertion->text.mid(insertion->selection->location, insertion->selection->length),
        c.selected);
    // The position matters where the same word occurs twice, as "red" does once two commands have
    // been replaced: the first one, at 8, must be selected.
    if (c.selectedFrom >= 0) {
        EXPECT_EQ(insertion->selection->location, c.selectedFrom);
    }
}

// In "report : tag red" the word "red" starts at 13: 6 letters and the 7 characters of " : tag ".
// Commands of the template's kind are replaced in place, and other words stay. Working from the
// back keeps earlier positions valid, as "red" is shorter than "blue" and "green". Lower-casing
// U+0130 gives two characters, so positions taken from a lower-cased copy would be one too high;
// the right one is 15. In "a**b" the typed marks go as well, and the selection runs from 1 up to
// the example's own placeholder.
INSTANTIATE_TEST_SUITE_P(Cases, CommandInsertion,
    ::testing::Values(
        InsertionCase { "NoColonNoCommand", "report", tagRed, "report : tag red", "red", 13 },
        InsertionCase { "EndsWithABlank", "report ", tagRed, "report : tag red", "red" },
        InsertionCase { "Empty", "", tagRed, " : tag red", "red" },
        InsertionCase {
            "ColonWithoutTheKind", "report : today", tagRed, "report : today tag red", "red" },
        InsertionCase { "ReplacesTheCommandOfTheKind", "report : tag blue today", tagRed,
            "report : tag red today", "red", 13 },
        InsertionCase { "ReplacesEveryCommandOfTheKindBackToFront",
            "a : tag blue is image tag green", tagRed, "a : tag red is image tag red", "red", 8 },
        InsertionCase { "UpperCaseLetterThatLowerCasesLonger", "\u0130stanbul : tag blue today",
            tagRed, "\u0130stanbul : tag red today", "red", 15 },
        InsertionCase { "ExampleWithoutMarksIsSelectedWhole", "x", QStringLiteral(": show apps"),
            "x : show apps", "show apps" },
        InsertionCase { "UsersOwnMarksGoAndTheSelectionStartsAtThem", "a**b", tagRed,
            "ab : tag red", "b : tag ", 1 },
        InsertionCase { "SizeExampleIsTheCommandsOwn", "x : smaller than 2mb",
            QStringLiteral(": larger than 10mb"), "x : larger than 10mb", "10mb" }),
    [](const ::testing::TestParamInfo<InsertionCase>& info) {
        // The row's name becomes part of the test's name, so it must be unique and made of letters
        // and digits.
        return std::string(info.param.name);
    });

TEST(SearchArgumentsPopup, ATemplateThatMakesNoCommandChangesNothing)
{
    QueryWindowHarness harness;
    EXPECT_FALSE(
        SearchArgumentsPopupVC::insertCommand(QStringLiteral("x"), QStringLiteral("zebra")));
    // A colon in front is not enough: the word after it must be a command the language knows.
    EXPECT_FALSE(
        SearchArgumentsPopupVC::insertCommand(QStringLiteral("x"), QStringLiteral(": zebra")));
}

TEST(SearchArgumentsPopup, AnEntryFindsItsTemplateInItsDataOrInTheTitleOfTheEntryAfterIt)
{
    QMenu menu;
    QAction* titlePair = menu.addAction(QStringLiteral("Tag"));
    // The hidden entry carries the templates for the one above it, separated by commas after two
    // leading ones. The first of them, ": tag red", is the one expected.
    menu.addAction(QStringLiteral(",,: tag red,: is image"))->setVisible(false);
    QAction* explicitPair = menu.addAction(QStringLiteral("Kind"));
    // The entry that follows has an ordinary title, so this template can come only from the data.
    explicitPair->setData(QStringLiteral(": is image"));
    // The title after this one consists of commas alone and so holds no template.
    QAction* emptyTitle = menu.addAction(QStringLiteral("Nothing"));
    menu.addAction(QStringLiteral(",,"));
    QAction* last = menu.addAction(QStringLiteral("Last"));
    // Belongs to no menu, so there is no following entry to look at.
    QAction outside(QStringLiteral("Outside"));

    EXPECT_EQ(SearchArgumentsPopupVC::templateOf(titlePair), QStringLiteral(": tag red"));
    EXPECT_EQ(SearchArgumentsPopupVC::templateOf(explicitPair), QStringLiteral(": is image"));
    EXPECT_FALSE(SearchArgumentsPopupVC::templateOf(emptyTitle));
    EXPECT_FALSE(SearchArgumentsPopupVC::templateOf(last));
    EXPECT_FALSE(SearchArgumentsPopupVC::templateOf(&outside));
    EXPECT_FALSE(SearchArgumentsPopupVC::templateOf(nullptr));
}

TEST(SearchArgumentsPopup, ChoosingAnEntryWritesSelectsAndSearchesAtOnce)
{
    QueryWindowHarness harness;
    RecordingContentController window;
    FakeQueryTextFields field;
    SearchArgumentsPopupVC popup;
    popup.delegate.reset(&window);
    popup.queryTextFields = &field;
    field.text = QStringLiteral("report");

    // The entry after it does supply a template, but one that makes no command. The choice must be
    // dropped before the field is written and before a search starts.
    QAction* bad = popup.commandsMenu->addAction(QStringLiteral("Bad"));
    popup.commandsMenu->addAction(QStringLiteral(": zebra"));
    popup.commandSelectedUserAction(bad);
    // The sender here is no menu action at all and must be ignored as well.
    popup.commandSelectedUserAction(&popup);
    EXPECT_EQ(field.writes, 0);
    EXPECT_EQ(window.searches, 0);

    // Triggers the real menu entry, so the connection to the handler is tested along with the
    // handler.
    for (QAction* item : popup.commandsMenu->actions())
        if (item->text() == QLatin1String("Tag"))
            item->trigger();
    EXPECT_EQ(field.text, QStringLiteral("report : tag red"));
    ASSERT_TRUE(field.selection);
    EXPECT_EQ(field.text.mid(field.selection->location, field.selection->length), "red");
    // No time has been advanced since the trigger, so the search did not wait for a delay.
    EXPECT_EQ(window.searches, 1);

    // Without a field the search still starts.
    popup.queryTextFields = nullptr;
    popup.commandSelectedUserAction(popup.commandsMenu->actions().front());
    EXPECT_EQ(window.searches, 2);
}

TEST(SearchArgumentsPopup, TheMenuOffersEveryKindTheLanguageKnows)
{
    QueryWindowHarness harness;
    SearchArgumentsPopupVC popup;
    EXPECT_TRUE(popup.searchArgumentsPopup->isEnabled());
    EXPECT_EQ(popup.searchArgumentsPopup->toolTip(), QStringLiteral("Add a condition"));
    QStringList offered;
    for (QAction* item : popup.commandsMenu->actions()) {
        // Hidden entries only hold templates for the entry above them, and separators cannot be
        // chosen.
        if (!item->isVisible() || item->isSeparator())
            continue;
        offered.append(item->text());
        // Inserting into an empty text must work for each visible entry; an entry without a
        // template would already fail at the dereference.
        EXPECT_TRUE(SearchArgumentsPopupVC::insertCommand(
            QString(), *SearchArgumentsPopupVC::templateOf(item)))
            << qPrintable(item->text());
    }
    qsizetype kinds = 0;
    // Standard entries with an empty label offer nothing to choose and are left out of the count.
    for (const auto& entry : SearchArgumentsPopupVC::standardEntries())
        kinds += entry.label.isEmpty() ? 0 : 1;
    EXPECT_EQ(offered.size(), kinds);
}

TEST(SearchArgumentsPopup, AConditionChosenInAWindowLandsInItsQueryField)
{
    QueryWindowHarness harness;
    QueryWindowController* window = harness.openWindow();
    QueryWindowContentController* content = QueryWindowHarness::content(window);
    harness.search(window, QStringLiteral("report"));
    // Each search makes one source. This one belongs to "report", so the chosen condition must add
    // exactly a second.
    ASSERT_EQ(harness.sources.size(), 1u);

    for (QAction* item : content->parts().searchArgumentsPopupVC->commandsMenu->actions())
        if (item->text() == QLatin1String("Kind"))
            item->trigger();
    harness.settle();
    QLineEdit* field = content->parts().queryTextFieldsVC->searchInput;
    EXPECT_EQ(field->text(), QStringLiteral("report : is image"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("image"));
    EXPECT_TRUE(field->hasFocus());
    ASSERT_EQ(harness.sources.size(), 2u);
    EXPECT_EQ(harness.lastSource()->query()->baseString, QStringLiteral("report : is image"));
    // Written as a program writes it: no delayed search follows.
    harness.advance(QueryTextFieldsVC::searchDelay * 2);
    // After twice the delay, a search set off by the changed text would have shown up as a third
    // source.
    EXPECT_EQ(harness.sources.size(), 2u);
}
