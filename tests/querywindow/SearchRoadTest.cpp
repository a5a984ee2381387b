/*
 * Drives query windows with search sources that the test feeds by hand, and checks what a user
 * would see: cards or list, progress line, title, focus and history. A test starts a search
 * through the harness, lets the newest source report, fail or finish, and settles the harness so
 * that what was sent from other threads reaches the window before anything is compared. Typing
 * pauses, history and retries run on delays, which tests pass by advancing the harness. The newest
 * source changes with each search that really starts, so a test about a replaced or closed search
 * must take hold of its source beforehand. The number of sources made tells whether a search was
 * started at all.
 */
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/querywindow/PathVC.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/SearchLocationPopupVC.h"
#include "Dragnet/querywindow/TaggedTextView.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsCollectionView.h"
#include "Dragnet/results/ResultsCollectionViewItem.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/store/History.h"
#include "Platform/dispatch/Operation.h"
#include "Platform/foundation/UserDefaults.h"
#include "QtPrinters.h"
#include "QueryWindowHarness.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cerrno>

using namespace trawler;
using testsupport::QueryWindowHarness;

namespace {

// Each test gets a new fixture, and with it a new harness with one window open, so counts of
// sources start at zero. The helpers below look at that first window; a test that opens another
// one has to reach its content itself.
class SearchRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // History is switched on before the window opens, because several tests expect a record
        // and others prove that none is made, which would mean nothing with history off.
        platform::UserDefaults::standard()->setBool(true, History::historyEnabledKey);
        window = harness.openWindow();
        content = QueryWindowHarness::content(window);
    }

    // Delivers all the names as one batch from the newest source. How names are split over calls
    // matters: two and then one pass through the cards first, while three in one call go directly
    // to the list. The names come from the source made last, whichever window it belongs to.
    void report(std::vector<std::string> names)
    {
        std::vector<SearchResult> batch;
        for (const auto& name : names)
            batch.push_back(QueryWindowHarness::result(name));
        harness.lastSource()->report(std::move(batch));
        // Without this the batch may still be on its way, and the checks that follow would read
        // the state from before it.
        harness.settle();
    }

    // Reads the rows in the order in which the list displays them, not in the order reported. It
    // works whether or not the list is the area on show, so visibility has to be checked
    // separately.
    QStringList listNames() const
    {
        QStringList names;
        for (const auto& node : content->parts().resultsOutlineViewVC->displayContent())
            names.append(node->displayName());
        return names;
    }
    // Counts the rows the card controller holds, also while the cards are hidden. A count of 2
    // therefore does not mean that cards are on screen.
    int cardCount() const
    {
        return static_cast<int>(content->parts().resultsCollectionVC->contents.size());
    }
    QString progress() const { return content->parts().progressVC->progressText->text(); }

    QueryWindowHarness harness;
    // This and the content pointer do not own anything. Once a test has closed the window and run
    // the deferred deletes, neither may be used again.
    QueryWindowController* window = nullptr;
    QueryWindowContentController* content = nullptr;
};

} // namespace

TEST_F(SearchRoad, TheWindowOpensOnTheExamplesWithTheFocusInTheQueryField)
{
    EXPECT_TRUE(content->examplesAreShown());
    EXPECT_TRUE(content->parts().queryTextFieldsVC->searchInput->hasFocus());
    EXPECT_TRUE(content->relevantItems().empty());
}

TEST_F(SearchRoad, TheQueryFieldHasTheKeyboardAgainOnceTheLocationMenuCloses)
{
    // Qt gives a widget the keyboard focus only in an active window, so the focus checks below
    // depend on this activation. The assertion ends the test early where the window cannot become
    // active.
    window->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    harness.search(window, QStringLiteral("report"));
    report({ "report 1", "report 2", "report 3" });
    QTreeView* list = content->parts().resultsOutlineViewVC->resultsOutlineView;
    // The focus is first moved away from the query field. Otherwise finding it there at the end
    // would not show that closing the menu brought it back.
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());

    QComboBox* locations = content->parts().searchLocationVC->searchLocationPopup;
    locations->showPopup();
    QTest::keyClick(locations->view(), Qt::Key_Escape);
    harness.settle();
    EXPECT_FALSE(locations->view()->isVisible());
    // The keyboard goes to the window's focus widget once the window is active again.
    QWidget* focus = window->window()->focusWidget();
    EXPECT_EQ(focus, content->parts().queryTextFieldsVC->searchInput);
    QTest::keyClicks(focus, QStringLiteral("sea"));
    // The new letters come after the old text: "report" and "sea" give "reportsea". Had the
    // returning focus selected the whole text, typing would have replaced it and left just "sea".
    EXPECT_EQ(content->parts().queryTextFieldsVC->searchInput->text(), QStringLiteral("reportsea"));
    EXPECT_FALSE(content->parts().searchLocationVC->searchInsideSystemAndApps);
}

TEST_F(SearchRoad, TwoResultsShowAsCardsAndTheThirdBringsTheList)
{
    harness.search(window, QStringLiteral("report"));
    // The cards are the area shown from the start of the search, before a single row has arrived.
    EXPECT_TRUE(content->cardsAreShown());
    EXPECT_EQ(progress(), QStringLiteral("Searching..."));
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("Find \u201Creport\u201D"));

    // Reported in reverse order on purpose, so that the list further down can prove its sorting.
    report({ "report b.txt", "report a.txt" });
    EXPECT_TRUE(content->cardsAreShown());
    EXPECT_EQ(cardCount(), 2);
    EXPECT_EQ(progress(), QStringLiteral("2 items found. Searching..."));

    report({ "report c.txt" });
    EXPECT_FALSE(content->cardsAreShown());
    // The third row takes the total from 2 to 3, which is where the list takes over. It must hold
    // the two rows from the earlier batch as well, sorted by name: b, a and then c come out as a,
    // b, c.
    EXPECT_EQ(listNames(),
        (QStringList { QStringLiteral("report a.txt"), QStringLiteral("report b.txt"),
            QStringLiteral("report c.txt") }));
    // The hidden cards keep their two rows until the next search.
    EXPECT_EQ(cardCount(), 2);

    harness.lastSource()->finish();
    harness.settle();
    EXPECT_EQ(progress(), QStringLiteral("3 items found"));
}

TEST_F(SearchRoad, ThreeResultsAtOnceGoStraightToTheList)
{
    harness.search(window, QStringLiteral("report"));
    report({ "report 1", "report 2", "report 3" });
    EXPECT_FALSE(content->cardsAreShown());
    EXPECT_FALSE(content->examplesAreShown());
    EXPECT_EQ(listNames().size(), 3);
    // With 3 rows in the first batch the cards are never filled, unlike the stepwise case, where
    // the first two rows stay behind in them.
    EXPECT_EQ(cardCount(), 0);
}

TEST_F(SearchRoad, TheAreaShownFollowsTheRowsDeliveredSoFarAlsoWithinOneTurn)
{
    // The list shows the search before.
    harness.search(window, QStringLiteral("report"));
    report({ "report 1", "report 2", "report 3" });
    ASSERT_FALSE(content->cardsAreShown());

    // One row, then two more, both on their way before the window runs again.
    harness.search(window, QStringLiteral("trashtest"));
    // There is no settling between these reports. The totals are 1 and then 1 + 2 = 3, so the
    // first batch calls for cards and the second for the list, while the list of the earlier
    // search is still the area on show. A choice based on what is visible at that moment, rather
    // than on the rows delivered, could end on the wrong area.
    harness.lastSource()->report({ QueryWindowHarness::result("trashtestZ") });
    harness.lastSource()->report(
        { QueryWindowHarness::result("trashtest a"), QueryWindowHarness::result("trashtest b") });
    harness.lastSource()->finish();
    harness.settle();
    EXPECT_EQ(progress(), QStringLiteral("3 items found"));
    EXPECT_FALSE(content->cardsAreShown());
    EXPECT_FALSE(content->examplesAreShown());
    EXPECT_EQ(listNames().size(), 3);
}

TEST_F(SearchRoad, ASearchThatFindsNothingEndsOnTheEmptyCards)
{
    harness.search(window, QStringLiteral("report"));
    harness.lastSource()->finish();
    harness.settle();
    // Finishing without a report does not bring the examples back: the search has happened, and
    // its empty result is shown as such.
    EXPECT_TRUE(content->cardsAreShown());
    EXPECT_EQ(progress(), QStringLiteral("No items found"));
}

TEST_F(SearchRoad, ReportsOfAnotherQueryAreDroppedButTheSameTextPasses)
{
    harness.search(window, QStringLiteral("report"));
    // The manager holds its delegate weakly, so it has to be locked for use. Calling it directly
    // bypasses the source and lets the test pass in a query of its own choice.
    const auto delegate = content->searchSession().currentSearchManager()->delegate().lock();
    ASSERT_TRUE(delegate);
    const auto other
        = std::make_shared<const QueryContainer>(QStringLiteral("other"), std::nullopt);
    delegate->searchManagerFoundItems({ QueryWindowHarness::result("report x") }, 1, other);
    // Besides the row, the end of the foreign query has to be ignored too, or the line would no
    // longer read "Searching..." while the real search is running.
    delegate->searchManagerHasFinishedAllSearches(other);
    harness.settle();
    EXPECT_EQ(cardCount(), 0);
    EXPECT_EQ(progress(), QStringLiteral("Searching..."));

    // A separate object with equal content. It shows that queries are matched by what they contain
    // and not by being the same instance.
    const auto sameText
        = std::make_shared<const QueryContainer>(QStringLiteral("report"), std::nullopt);
    delegate->searchManagerFoundItems({ QueryWindowHarness::result("report y") }, 1, sameText);
    harness.settle();
    EXPECT_EQ(cardCount(), 1);
}

TEST_F(SearchRoad, ANewSearchStopsTheOldOneWhoseLateBatchesNeverShow)
{
    harness.search(window, QStringLiteral("report"));
    // Kept now, since after the next search the newest source is another one.
    const auto first = harness.lastSource();
    // Searched again another way than Return (which leaves a running search alone).
    content->performSearch();
    // The replacement has to exist before the reports below, because the helper sends its names to
    // whichever source is newest.
    harness.settle();
    EXPECT_EQ(first->stopCount(), 1);
    first->report({ QueryWindowHarness::result("report stale") });
    report({ "report fresh" });
    // Two rows would still fit on the cards, so a stale row would show up here as a count of 2.
    EXPECT_EQ(cardCount(), 1);
    // A card on show is not enough to be relevant; nothing has been selected.
    EXPECT_EQ(content->relevantItems().size(), 0u);
}

TEST_F(SearchRoad, UnknownCommandWordsMeanNoSearchAndNoHistory)
{
    harness.search(window, QStringLiteral("report : zebra"));
    EXPECT_EQ(content->searchSession().currentSearchManager(), nullptr);
    // The text is turned down before a source is made, so there is nothing to stop or to wait for
    // later.
    EXPECT_TRUE(harness.sources.empty());
    EXPECT_EQ(progress(), QStringLiteral("Unknown words: zebra"));
    // Goes one second past the delay, so a record that had been scheduled by mistake would have
    // been written by now.
    harness.advance(QueryWindowContentController::historyDelay + 1);
    EXPECT_TRUE(History::queries().isEmpty());
}

TEST_F(SearchRoad, UnknownWordsAreNamedAndTheSearchBeforeDoesNotCoverThem)
{
    harness.search(window, QStringLiteral("report"));
    report({ "report 1", "report 2", "report 3" });
    // A count of the running search on its way to the window when the text changes.
    harness.lastSource()->report({ QueryWindowHarness::result("report 4") });
    // Waits for the session's work but does not settle the harness, so the count is ready yet not
    // handled by the window when the text changes. Handled late, it must not overwrite the message
    // about the unknown words.
    content->searchSession().waitUntilIdle();
    harness.search(window, QStringLiteral("report : Blorp zzz"));
    // The line names the words as they were typed, while the title checked below has them in lower
    // case.
    EXPECT_EQ(progress(), QStringLiteral("Unknown words: Blorp zzz"));
    EXPECT_TRUE(listNames().isEmpty());
    // The emptied window is not titled with the search that filled it.
    EXPECT_EQ(
        window->window()->windowTitle(), QStringLiteral("Find \u201Creport : blorp zzz\u201D"));
}

TEST_F(SearchRoad, OnlyTheSearchThatStoodFiveSecondsIsRecordedWithItsOwnText)
{
    harness.search(window, QStringLiteral("alpha"));
    // Traced from the first search: alpha starts at 0 s and beta replaces it at 3 s. At 7.9 s
    // nothing is recorded, although alpha alone would have been due at 5 s. At 8.1 s beta has
    // stood for 5.1 s and is recorded.
    harness.advance(3);
    harness.search(window, QStringLiteral("beta"));
    // Typed afterwards but not searched: the record keeps what was searched.
    content->parts().queryTextFieldsVC->searchInput->setText(QStringLiteral("beta gamma"));
    harness.advance(4.9);
    EXPECT_TRUE(History::queries().isEmpty());
    harness.advance(0.2);
    EXPECT_EQ(History::queries(), QStringList { QStringLiteral("beta") });
}

TEST_F(SearchRoad, EachWindowRecordsItsOwnSearch)
{
    auto* second = harness.openWindow();
    harness.search(window, QStringLiteral("alpha"));
    // If the windows shared one delay, beta's search at 3 s would cancel alpha's record. Both are
    // expected, with the newest first.
    harness.advance(3);
    harness.search(second, QStringLiteral("beta"));
    harness.advance(QueryWindowContentController::historyDelay + 1);
    EXPECT_EQ(
        History::queries(), (QStringList { QStringLiteral("beta"), QStringLiteral("alpha") }));
}

TEST_F(SearchRoad, TypingSearchesAfterThePauseAndReturnAtOnce)
{
    harness.type(window, QStringLiteral("rep"));
    // Stops 0.1 s short of the pause and then goes 0.1 s beyond it, so both a search that comes
    // too early and one that never comes are caught.
    harness.advance(QueryTextFieldsVC::searchDelay - 0.1);
    EXPECT_TRUE(harness.sources.empty());
    harness.advance(0.2);
    ASSERT_EQ(harness.sources.size(), 1u);
    EXPECT_EQ(harness.lastSource()->query()->baseString, QStringLiteral("rep"));

    // Appends to the text already there, giving "report". Time is not advanced afterwards, so the
    // second source can only come from Return and not from the typing pause.
    harness.type(window, QStringLiteral("ort"));
    QTest::keyClick(content->parts().queryTextFieldsVC->searchInput, Qt::Key_Return);
    harness.settle();
    ASSERT_EQ(harness.sources.size(), 2u);
    EXPECT_EQ(harness.lastSource()->query()->baseString, QStringLiteral("report"));
}

TEST_F(SearchRoad, ReturnRightAfterTypingSearchesOnceAndTheRowsStay)
{
    harness.type(window, QStringLiteral("report"));
    QTest::keyClick(content->parts().queryTextFieldsVC->searchInput, Qt::Key_Return);
    harness.settle();
    report({ "report 1", "report 2", "report 3" });
    // Long enough for the pause begun by typing to run out. Return has already searched this text,
    // so a second search now would stop the first one and clear its rows.
    harness.advance(QueryTextFieldsVC::searchDelay * 2);
    EXPECT_EQ(harness.sources.size(), 1u);
    EXPECT_EQ(harness.lastSource()->stopCount(), 0);
    EXPECT_EQ(listNames().size(), 3);
}

TEST_F(SearchRoad, ReturnLeavesTheSearchUnderWayAloneAndSearchesAgainOnceItEnded)
{
    QLineEdit* field = content->parts().queryTextFieldsVC->searchInput;
    harness.search(window, QStringLiteral("report"));
    report({ "report 1", "report 2", "report 3" });
    QTest::keyClick(field, Qt::Key_Return);
    harness.settle();
    // Still one source and no stop: Return on a running search with the same text and the same
    // choices changes nothing.
    EXPECT_EQ(harness.sources.size(), 1u);
    EXPECT_EQ(harness.lastSource()->stopCount(), 0);
    EXPECT_EQ(listNames().size(), 3);
    EXPECT_EQ(progress(), QStringLiteral("3 items found. Searching..."));

    // Another choice of system folders is another search.
    content->parts().searchLocationVC->searchInsideSystemAndApps = true;
    // Setting the flag does not search by itself; Return does, because the running search was
    // started with the other value. Going back to the first value differs from the running search
    // again, so the sources go from 1 to 2 to 3.
    QTest::keyClick(field, Qt::Key_Return);
    harness.settle();
    ASSERT_EQ(harness.sources.size(), 2u);
    content->parts().searchLocationVC->searchInsideSystemAndApps = false;
    QTest::keyClick(field, Qt::Key_Return);
    harness.settle();
    ASSERT_EQ(harness.sources.size(), 3u);

    // Once it has ended, Return searches again.
    harness.lastSource()->finish();
    harness.settle();
    QTest::keyClick(field, Qt::Key_Return);
    harness.settle();
    // Text and choices equal those of the third search. What makes the difference is that it has
    // finished, so the user gets a fresh run instead of nothing.
    EXPECT_EQ(harness.sources.size(), 4u);
}

TEST_F(SearchRoad, ThePauseAfterTypingLeavesARunningSearchOfTheSameTextAlone)
{
    QLineEdit* field = content->parts().queryTextFieldsVC->searchInput;
    // Searched another way before the pause, as a new location does.
    harness.type(window, QStringLiteral("report"));
    content->performSearch();
    // The search is made and started off the GUI thread.
    harness.settle();
    report({ "report 1" });
    // The pause begun by typing ends here and finds its text already being searched. A restart
    // would make a second source and lose the card.
    harness.advance(QueryTextFieldsVC::searchDelay);
    EXPECT_EQ(harness.sources.size(), 1u);
    EXPECT_EQ(cardCount(), 1);

    // Typing that comes back to the text searched.
    harness.type(window, QStringLiteral("s"));
    // "report" becomes "reports" and then "report" again before the pause is over, so what counts
    // is the text when the pause ends and not that keys were pressed.
    QTest::keyClick(field, Qt::Key_Backspace);
    harness.advance(QueryTextFieldsVC::searchDelay);
    EXPECT_EQ(harness.sources.size(), 1u);
    EXPECT_EQ(cardCount(), 1);

    // A stopped search is searched again; so is another text.
    QTest::keyClick(field, Qt::Key_Escape);
    // The same two keys as before, but Escape has stopped the search in between. With no running
    // search to protect, the same text now makes source 2.
    harness.type(window, QStringLiteral("s"));
    QTest::keyClick(field, Qt::Key_Backspace);
    harness.advance(QueryTextFieldsVC::searchDelay);
    ASSERT_EQ(harness.sources.size(), 2u);
    EXPECT_EQ(harness.lastSource()->query()->baseString, QStringLiteral("report"));
    harness.type(window, QStringLiteral("s"));
    harness.advance(QueryTextFieldsVC::searchDelay);
    ASSERT_EQ(harness.sources.size(), 3u);
    EXPECT_EQ(harness.lastSource()->query()->baseString, QStringLiteral("reports"));
}

TEST_F(SearchRoad, TypingInOneWindowLeavesAnotherWindowsSearchAlone)
{
    auto* second = harness.openWindow();
    harness.type(window, QStringLiteral("a"));
    // The second window is typed in 0.3 s after the first. A pause shared by both would be
    // restarted by that typing and would search for just one of the texts.
    harness.advance(0.3);
    harness.type(second, QStringLiteral("b"));
    harness.advance(QueryTextFieldsVC::searchDelay);
    // Each window starts its search on a queue of its own: which is made first is not kept.
    QStringList searched;
    for (const auto& source : harness.sources)
        searched.append(source->query()->baseString);
    // Sorted because the order in which the two sources are made is not fixed.
    searched.sort();
    EXPECT_EQ(searched, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
}

TEST_F(SearchRoad, EscapeStopsTheSearchKeepsTheRowsAndShowsTheFinalCount)
{
    harness.search(window, QStringLiteral("report"));
    report({ "report 1", "report 2", "report 3" });
    QTest::keyClick(content->parts().queryTextFieldsVC->searchInput, Qt::Key_Escape);
    harness.settle();
    EXPECT_EQ(harness.lastSource()->stopCount(), 1);
    EXPECT_EQ(listNames().size(), 3);
    EXPECT_EQ(progress(), QStringLiteral("3 items found \u2014 stopped"));

    // Stopped: what the source still reports shows nowhere.
    harness.lastSource()->report({ QueryWindowHarness::result("report 4") });
    harness.settle();
    EXPECT_EQ(listNames().size(), 3);
    EXPECT_EQ(progress(), QStringLiteral("3 items found \u2014 stopped"));
}

// The search starts off the GUI thread: Escape may come before its start has reached the window.
TEST_F(SearchRoad, EscapeRightAfterReturnEndsTheSearchAsStopped)
{
    harness.type(window, QStringLiteral("report"));
    QLineEdit* field = content->parts().queryTextFieldsVC->searchInput;
    QTest::keyClick(field, Qt::Key_Return);
    // Sent directly after Return with no settling in between. An Escape that looked only at
    // searches the window already knew to be running would be lost here.
    QTest::keyClick(field, Qt::Key_Escape);
    harness.settle();
    EXPECT_EQ(progress(), QStringLiteral("No items found \u2014 stopped"));
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("Find \u201Creport\u201D"));
    // The source is still made, and it is stopped exactly once, so the early Escape catches up
    // with the search instead of leaving it to run on unseen.
    ASSERT_EQ(harness.sources.size(), 1u);
    EXPECT_EQ(harness.lastSource()->stopCount(), 1);
}

TEST_F(SearchRoad, EscapeAfterTheSearchHasFinishedStopsNothing)
{
    harness.search(window, QStringLiteral("report"));
    report({ "report 1", "report 2", "report 3" });
    harness.lastSource()->finish();
    harness.settle();
    QTest::keyClick(content->parts().queryTextFieldsVC->searchInput, Qt::Key_Escape);
    harness.settle();
    // The line must not gain the "stopped" ending, since the complete result had already been
    // reached.
    EXPECT_EQ(progress(), QStringLiteral("3 items found"));
}

TEST_F(SearchRoad, EscapeInTheListStopsTheSearchToo)
{
    harness.search(window, QStringLiteral("report"));
    report({ "report 1", "report 2", "report 3" });
    QTest::keyClick(content->parts().queryTextFieldsVC->searchInput, Qt::Key_Down);
    QTreeView* list = content->parts().resultsOutlineViewVC->resultsOutlineView;
    EXPECT_TRUE(list->hasFocus()) << "Down moves from the query field into the results";
    // The key goes to the list and not to the query field, so the list has to let Escape through
    // to the window's search.
    QTest::keyClick(list, Qt::Key_Escape);
    harness.settle();
    EXPECT_EQ(harness.lastSource()->stopCount(), 1);
    EXPECT_EQ(progress(), QStringLiteral("3 items found \u2014 stopped"));
}

TEST_F(SearchRoad, EscapeBeforeAnySearchDoesNothingVisible)
{
    QTest::keyClick(content->parts().queryTextFieldsVC->searchInput, Qt::Key_Escape);
    harness.settle();
    EXPECT_TRUE(content->examplesAreShown());
    // The line stays empty: without a search there is no count to show and nothing to call
    // stopped.
    EXPECT_EQ(progress(), QString());
}

TEST_F(SearchRoad, TheFinishedLineKeepsTheCountAndTheFoldersThatCouldNotBeRead)
{
    harness.search(window, QStringLiteral("report"));
    report({ "report 1" });
    // One failure with its path counts as one folder on the line. The path itself is looked for in
    // the tooltip of the error image.
    harness.lastSource()->fail(EACCES, "/srv/private");
    harness.lastSource()->finish();
    harness.settle();
    EXPECT_EQ(progress(), QStringLiteral("1 item found \u2014 1 folder could not be read"));
    // Asks whether the image itself was hidden, which does not depend on whether the widgets
    // around it are on screen.
    EXPECT_FALSE(content->parts().progressVC->errorImage->isHidden());
    EXPECT_TRUE(content->parts().progressVC->errorImage->toolTip().contains(
        QStringLiteral("/srv/private")));

    // The next search's line starts clean, and the replaced search's late errors never reach it.
    const auto replaced = harness.lastSource();
    harness.search(window, QStringLiteral("budget"));
    // The late failure comes from the source that was replaced. It must neither turn up on the new
    // line nor bring the error image back.
    replaced->fail(EACCES, "/srv/late");
    harness.settle();
    EXPECT_EQ(progress(), QStringLiteral("Searching..."));
    EXPECT_TRUE(content->parts().progressVC->errorImage->isHidden());

    // Tells the handler directly that the query is invalid. That message takes the place of
    // "Searching...".
    harness.lastSource()->handler()->searchInvalidQuery();
    harness.settle();
    EXPECT_EQ(progress(), QStringLiteral("Invalid Query Text"));
}

TEST_F(SearchRoad, TheItemsLeftOutAreCountedOnTheProgressLineAfterTheItemsFound)
{
    harness.search(window, QStringLiteral("report"));
    // The second name starts with a dot and the third lies in a folder that does. Both are left
    // out, so of 3 reported items 1 is found and 2 are counted as invisible.
    report({ "report a", ".report hidden", ".config/report" });
    harness.lastSource()->finish();
    harness.settle();
    EXPECT_EQ(progress(), QStringLiteral("1 item found \u2014 2 invisible items not shown"));
    EXPECT_FALSE(content->parts().progressVC->progressText->toolTip().isEmpty());

    // The next search starts its own count.
    harness.search(window, QStringLiteral("report"));
    report({ "report b" });
    harness.lastSource()->finish();
    harness.settle();
    // A count carried over from the search before would still mention the 2 invisible items here.
    EXPECT_EQ(progress(), QStringLiteral("1 item found"));
}

namespace {

// A location choice that stands for nothing, as a volume that is not mounted.
void chooseMissingLocation(QueryWindowContentController* content)
{
    // The added entry has a text but no data that could stand for a place. It is appended last, so
    // count() - 1 selects it, and it stays in the menu until the test chooses another index.
    QComboBox* popup = content->parts().searchLocationVC->searchLocationPopup;
    popup->addItem(QStringLiteral("on Unplugged"));
    popup->setCurrentIndex(popup->count() - 1);
}

} // namespace

TEST_F(SearchRoad, AMissingLocationWaitsAndRetriesOnceAtATime)
{
    harness.search(window, QStringLiteral("report"));
    report({ "report 1" });
    chooseMissingLocation(content);

    content->performSearch();
    // Each retry is kept in a variable of its own, because the window holds just the latest one
    // and the test has to look at the replaced ones too.
    const auto first = content->pendingLocationRetry();
    content->performSearch();
    const auto second = content->pendingLocationRetry();
    harness.settle();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isCancelled()) << "each search replaces the window's retry";
    EXPECT_FALSE(second->isCancelled());
    EXPECT_EQ(progress(), QueryWindowContentController::waitingForLocationMessage);
    EXPECT_EQ(cardCount(), 1) << "the previous results stay";

    harness.advance(QueryWindowContentController::locationRetryDelay);
    // The second retry has run, but the location is still missing, so it leaves a third one
    // waiting. The single source is that of the very first search; waiting makes none.
    EXPECT_TRUE(second->isFinished());
    const auto third = content->pendingLocationRetry();
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->isCancelled());
    EXPECT_EQ(harness.sources.size(), 1u);

    // Index 1 is a location that can be searched. When the delay is over, exactly one source has
    // been added, from 1 to 2, and no retry is left behind.
    content->parts().searchLocationVC->searchLocationPopup->setCurrentIndex(1);
    harness.advance(QueryWindowContentController::locationRetryDelay);
    EXPECT_EQ(harness.sources.size(), 2u);
    EXPECT_EQ(content->pendingLocationRetry(), nullptr);
}

TEST_F(SearchRoad, AClosedWindowIsNeverSearchedAgain)
{
    chooseMissingLocation(content);
    content->performSearch();
    const auto retry = content->pendingLocationRetry();
    // Makes sure that a retry is really waiting when the window closes; otherwise its cancellation
    // would prove nothing.
    ASSERT_TRUE(retry);
    window->window()->close();
    // Closing merely schedules the deletion. Sending the deferred delete events carries it out
    // now, so what follows runs without the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(retry->isCancelled());
    // Three delays instead of one, so that a retry which renewed itself would be noticed as well.
    harness.advance(QueryWindowContentController::locationRetryDelay * 3);
    EXPECT_TRUE(harness.sources.empty());
}

TEST_F(SearchRoad, AClosedWindowIsToldNothingMoreAndItsSearchStops)
{
    harness.search(window, QStringLiteral("report"));
    const auto source = harness.lastSource();
    // Source and manager are fetched before closing, because the content they are reached through
    // goes away with the window.
    const auto manager = content->searchSession().currentSearchManager();
    window->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(source->stopCount(), 1);
    // The expired delegate shows that the search manager does not keep the closed window's side
    // alive.
    EXPECT_TRUE(manager->delegate().expired());
    source->report({ QueryWindowHarness::result("report late") });
    source->finish();
    // Gives the late row and the finish time to be handed on before the test ends. Nothing is
    // compared afterwards: the test passes when delivering to a window that is gone does no harm.
    manager->waitUntilReturnQueueIsIdle();
    harness.settle();
}

TEST_F(SearchRoad, TheRelevantItemsAreTheSelectedRowsInRowOrder)
{
    harness.search(window, QStringLiteral("report"));
    report({ "report 3", "report 1", "report 2", "report 4" });
    QTreeView* list = content->parts().resultsOutlineViewVC->resultsOutlineView;
    QItemSelection selection;
    // The names arrive as 3, 1, 2, 4 and are sorted, so row 2 is "report 3" and row 0 is "report
    // 1". Row 2 is selected first, yet the items must come out in row order.
    selection.select(list->model()->index(2, 0), list->model()->index(2, 0));
    selection.select(list->model()->index(0, 0), list->model()->index(0, 0));
    // Widens the two indexes to whole rows and drops any selection made before, so exactly two
    // items are expected.
    list->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const auto items = content->relevantItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->displayName(), QStringLiteral("report 1"));
    EXPECT_EQ(items[1]->displayName(), QStringLiteral("report 3"));

    // The path bar follows the first of them a moment later; no selection empties it at once.
    harness.advance(QueryWindowContentController::pathBarDelay);
    EXPECT_TRUE(content->parts().pathVC->lastPath().endsWith(QStringLiteral("/srv/found")))
        << content->parts().pathVC->lastPath().toStdString();
    list->selectionModel()->clearSelection();
    EXPECT_EQ(content->parts().pathVC->lastPath(), QString());
    EXPECT_EQ(content->parts().pathVC->textView->toPlainText(), QString());
}

TEST_F(SearchRoad, WithTheCardsShownOnlyASelectedCardIsRelevant)
{
    harness.search(window, QStringLiteral("report"));
    report({ "report 1" });
    ASSERT_TRUE(content->cardsAreShown());
    EXPECT_TRUE(content->relevantItems().empty());
    // Finds the card by its object name. One result was reported, so there is no doubt about which
    // card is clicked.
    QWidget* card
        = content->parts().resultsCollectionVC->resultsCollectionView->findChild<QWidget*>(
            QStringLiteral("card"));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_EQ(content->relevantItems().size(), 1u);
    EXPECT_EQ(content->relevantItems()[0]->displayName(), QStringLiteral("report 1"));
}

TEST_F(SearchRoad, TheCardsFillTheResultsAreaAfterASelectionAndAResize)
{
    // The state of a new window whose list has never been shown.
    for (const std::vector<std::string>& names :
        { std::vector<std::string> { "report 1" }, { "report 1", "report 2" } }) {
        // A new window for each round, once with one card and once with two, because a list shown
        // earlier could have given the area its size already.
        auto* fresh = harness.openWindow();
        auto* shown = QueryWindowHarness::content(fresh);
        fresh->window()->resize(900, 600);
        harness.search(fresh, QStringLiteral("report"));
        std::vector<SearchResult> batch;
        for (const auto& name : names)
            batch.push_back(QueryWindowHarness::result(name));
        harness.lastSource()->report(std::move(batch));
        harness.settle();
        ASSERT_TRUE(shown->cardsAreShown());

        ResultsCollectionView* cards = shown->parts().resultsCollectionVC->resultsCollectionView;
        ASSERT_EQ(cards->numberOfItems(), int(names.size()));
        // The selection fills the path bar after its delay, and the resize comes on top. Both can
        // move the layout, so the geometry is checked after them.
        QTest::mouseClick(cards->itemAtIndex(0)->view(), Qt::LeftButton);
        harness.advance(QueryWindowContentController::pathBarDelay);
        fresh->window()->resize(1000, 700);
        harness.settle();

        QWidget* area = shown->parts().resultsCollectionContainer;
        EXPECT_EQ(area->geometry(), area->parentWidget()->rect()) << names.size() << " cards";
        // Equal geometry alone would also hold if the area and its parent had both collapsed, so a
        // minimum height is asked for too.
        EXPECT_GT(area->height(), 300);
        for (int index = 0; index < cards->numberOfItems(); ++index) {
            QWidget* card = cards->itemAtIndex(index)->view();
            // The card's position is relative to its own parent, so its corner is converted to the
            // area's coordinates before the two rectangles are compared.
            const QRect inArea(card->mapTo(area, QPoint(0, 0)), card->size());
            EXPECT_TRUE(card->isVisibleTo(fresh->window())) << "card " << index;
            EXPECT_TRUE(area->rect().contains(inArea))
                << "card " << index << " of " << names.size() << " lies outside the area";
        }
        fresh->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SearchRoad, CardsInASmallWindowScrollInsteadOfBeingCut)
{
    window->window()->resize(600, 400);
    harness.search(window, QStringLiteral("report"));
    report({ "report 1", "report 2" });
    ASSERT_TRUE(content->cardsAreShown());
    ResultsCollectionView* cards = content->parts().resultsCollectionVC->resultsCollectionView;
    auto* scrollArea = cards->enclosingScrollView();
    ASSERT_TRUE(scrollArea);
    // The condition this test rests on: with enough height no scrolling would be needed, and the
    // checks on the scroll bar would say nothing.
    ASSERT_LT(scrollArea->height(), 340) << "the window leaves too little room for a card";

    // Every card lies whole inside what the area scrolls over, and only up and down.
    for (int index = 0; index < cards->numberOfItems(); ++index) {
        const QRect card = cards->itemAtIndex(index)->view()->geometry();
        // Uses a fixed width in place of the widget's own, so a card squeezed to fit a view that
        // is too narrow still counts as cut.
        const QRect filled(card.topLeft(), QSize(256, card.height()));
        EXPECT_TRUE(cards->rect().contains(filled)) << "card " << index << " is cut";
    }
    EXPECT_TRUE(scrollArea->verticalScrollBar()->isVisibleTo(window->window()));
    // The scroll range is exactly the part that does not fit: cards 400 high in a viewport of 300
    // would give a maximum of 100. A smaller value would leave the lower end out of reach.
    EXPECT_EQ(scrollArea->verticalScrollBar()->maximum(),
        cards->height() - scrollArea->viewport()->height());
    EXPECT_LE(cards->width(), scrollArea->viewport()->width()) << "no sideways scrolling";
}

TEST_F(SearchRoad, DownFromTheFieldSelectsTheFirstResultAndUpOnTheFirstRowComesBack)
{
    QLineEdit* field = content->parts().queryTextFieldsVC->searchInput;
    // Cards: the first card is selected, so the commands have something to act on at once.
    harness.search(window, QStringLiteral("report"));
    report({ "report b", "report a" });
    ASSERT_TRUE(content->cardsAreShown());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    harness.settle();
    ASSERT_EQ(content->relevantItems().size(), 1u);
    // The rows came as b, a, so the first card is the first in sorted order and not the first one
    // reported.
    EXPECT_EQ(content->relevantItems()[0]->displayName(), QStringLiteral("report a"));
    EXPECT_FALSE(field->hasFocus());
    // A selection the user made is kept.
    content->parts().resultsCollectionVC->resultsCollectionView->changeSelection({ 1 });
    // Card 1 is "report b". Down is pressed again with that selection in place and must move the
    // focus without jumping back to the first card.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_EQ(content->relevantItems().size(), 1u);
    EXPECT_EQ(content->relevantItems()[0]->displayName(), QStringLiteral("report b"));

    // The list: Down selects its first row; Up on the first row goes back to the field.
    report({ "report c" });
    ASSERT_FALSE(content->cardsAreShown());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    QTreeView* list = content->parts().resultsOutlineViewVC->resultsOutlineView;
    EXPECT_TRUE(list->hasFocus());
    ASSERT_EQ(content->relevantItems().size(), 1u);
    EXPECT_EQ(content->relevantItems()[0]->displayName(), QStringLiteral("report a"));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(content->relevantItems()[0]->displayName(), QStringLiteral("report b"));
    // Goes from row 1 back to row 0 and stays in the list. The next Up starts on row 0, where
    // there is no row above, and that one returns to the query field.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(list->hasFocus()) << "Up from the second row stays in the list";
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(field->hasFocus());
    ASSERT_EQ(content->relevantItems().size(), 1u) << "the selection stays";
    EXPECT_EQ(content->relevantItems()[0]->displayName(), QStringLiteral("report a"));
}

TEST_F(SearchRoad, TextPutInTheFieldSearchesAfterTheTypingPause)
{
    content->changeCurrentSearchTextAndSearch(QStringLiteral("from history"));
    EXPECT_EQ(
        content->parts().queryTextFieldsVC->searchInput->text(), QStringLiteral("from history"));
    // Settling takes no time off the typing pause, so a source at this point would mean that the
    // text had been searched at once.
    harness.settle();
    EXPECT_TRUE(harness.sources.empty());
    harness.advance(QueryTextFieldsVC::searchDelay);
    ASSERT_EQ(harness.sources.size(), 1u);
    EXPECT_EQ(harness.lastSource()->query()->baseString, QStringLiteral("from history"));
}
