// Searching as a user does, in the real Trawler on an X server: typed names, Return, the cards
// of a single result, and the keyboard-opened menu of the list.
#include "ScenarioDesktop.h"

#include <gtest/gtest.h>

#include <optional>

using namespace scenario;

namespace {

// Gives each test a session folder, a desktop and a running Trawler of its own. Desktop and
// Trawler are optionals because they can only be built in SetUp, once the files and settings
// exist; the test bodies may dereference them freely since gtest skips a body whose SetUp failed
// fatally.
class SearchScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "the scenarios run on a session bus of their own (dbus-run-session)";
        ASSERT_TRUE(session.prepare());
        // Three names begin with "report" and make up the rows in reports, budget.ods is the one
        // match for the single-card test, and notes.txt should turn up in neither search.
        ASSERT_TRUE(session.makeFiles({ QStringLiteral("report-2023.txt"),
            QStringLiteral("report-draft.md"), QStringLiteral("reports/"),
            QStringLiteral("budget.ods"), QStringLiteral("notes.txt") }));
        ASSERT_TRUE(session.writeSettings());
        desktop.emplace(session.environment());
        ASSERT_TRUE(desktop->isRunning()) << desktop->whyNotRunning();
        trawler.emplace(session, *desktop);
        ASSERT_TRUE(trawler->start());
        ASSERT_TRUE(trawler->waitUntilReady()) << qPrintable(trawler->describe());
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early, when trawler may still be empty, so
        // the optional is tested before it is used.
        if (trawler && HasFailure()) {
            trawler->readOutput();
            ADD_FAILURE() << "last state seen:\n" << qPrintable(trawler->describe());
        }
    }

    // Waits for the end of the search and for these rows in the list.
    bool waitForRows(const QStringList& names)
    {
        // The names must match exactly, order included. The tests read trawler->last right after
        // this returns, so they look at a state in which the search had already ended.
        return trawler->waitFor([&](const State& state) {
            const QJsonObject window = Trawler::queryWindow(state);
            return Trawler::isIdle(window) && rowNames(window) == names;
        });
    }

    // The order of these members matters: they are destroyed from the last to the first, so
    // Trawler goes before the desktop it was given, and the session goes after both.
    Session session;
    std::optional<Desktop> desktop;
    std::optional<Trawler> trawler;
    const QStringList reports { QStringLiteral("report-2023.txt"),
        QStringLiteral("report-draft.md"), QStringLiteral("reports") };
};

TEST_F(SearchScenario, TypedNameShowsItsRowsOnce)
{
    ASSERT_TRUE(desktop->type(QStringLiteral("report : in projects")));
    ASSERT_TRUE(waitForRows(reports));
    const QJsonObject window = Trawler::queryWindow(trawler->last);
    EXPECT_EQ(window[QStringLiteral("area")].toString(), QStringLiteral("list"));
    // The final rows look the same whether the search ran once or twice, so only these counters
    // can tell: one search, rows that came once, and a list that was not emptied in between.
    EXPECT_EQ(window[QStringLiteral("searches")].toInt(), 1);
    EXPECT_EQ(window[QStringLiteral("rowsAppeared")].toInt(), 1);
    EXPECT_EQ(window[QStringLiteral("rowsEmptied")].toInt(), 0);
}

TEST_F(SearchScenario, ReturnRightAfterTypingSearchesOnce)
{
    ASSERT_TRUE(desktop->type(QStringLiteral("report : in projects")));
    // Sent without waiting for rows, so Return comes while the search that typing brings may still
    // be due.
    ASSERT_TRUE(desktop->key(XK_Return));
    // Idle means no delayed search is waiting either: a second search would have run by then.
    ASSERT_TRUE(waitForRows(reports));
    const QJsonObject window = Trawler::queryWindow(trawler->last);
    EXPECT_EQ(window[QStringLiteral("searches")].toInt(), 1);
    EXPECT_EQ(window[QStringLiteral("rowsAppeared")].toInt(), 1);
    EXPECT_EQ(window[QStringLiteral("rowsEmptied")].toInt(), 0);
}

TEST_F(SearchScenario, TheCardOfASingleResultKeepsItsSizeWhenSelectedAndResized)
{
    ASSERT_TRUE(desktop->type(QStringLiteral("budget : in projects")));
    // The card has to be shown, not merely present, before its rectangle is taken as the reference
    // for the rest of the test.
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        const QJsonObject window = Trawler::queryWindow(state);
        const QJsonArray cards = window[QStringLiteral("cards")][QStringLiteral("cards")].toArray();
        return Trawler::isIdle(window) && window[QStringLiteral("area")] == QStringLiteral("cards")
            && cards.size() == 1 && cards[0][QStringLiteral("shown")].toBool();
    }));
    const QJsonObject found = Trawler::queryWindow(trawler->last);
    const QRect card = rectOf(found[QStringLiteral("cards")][QStringLiteral("cards")][0]
                                  .toObject()[QStringLiteral("rect")]);
    // The reference size: settled compares the card with it after the selection and the resize.
    const QSize fullSize = card.size();

    desktop->click(card.center());
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        return Trawler::queryWindow(
            state)[QStringLiteral("cards")][QStringLiteral("cards")][0][QStringLiteral("selected")]
            .toBool();
    }));
    const xcb_window_t window = Trawler::queryWindowId(trawler->last);
    const QSize before
        = rectOf(Trawler::queryTopLevel(trawler->last)[QStringLiteral("rect")]).size();
    // Both sides grow, so a window of 800 by 600 would become 920 by 680.
    const QSize after = before + QSize(120, 80);
    desktop->resizeWindow(window, after.width(), after.height());
    // The new window size has to be reported before the layout is judged. Without this wait, a
    // state from before the resize could satisfy settled and the test would prove nothing.
    ASSERT_TRUE(trawler->waitFor([&](const State& state) {
        return rectOf(Trawler::queryTopLevel(state)[QStringLiteral("rect")]).size() == after;
    }));

    // What the user sees once the window has settled: the cards fill the results area and the
    // card shows whole, at the size it had.
    const auto settled = [&](const State& state) {
        // Waited for as a whole, since the layout may pass through states in between. The
        // container must equal the results area and the card must lie within it, so a card that
        // kept its size but is cut off by the edge does not pass.
        const QJsonObject shown = Trawler::queryWindow(state);
        const QJsonObject cards = shown[QStringLiteral("cards")].toObject();
        const QJsonObject first = cards[QStringLiteral("cards")][0].toObject();
        const QRect area = rectOf(shown[QStringLiteral("areaRect")]);
        return shown[QStringLiteral("area")] == QStringLiteral("cards")
            && rectOf(cards[QStringLiteral("containerRect")]) == area
            && first[QStringLiteral("shown")].toBool()
            && rectOf(first[QStringLiteral("rect")]).size() == fullSize
            && area.contains(rectOf(first[QStringLiteral("rect")]));
    };
    EXPECT_TRUE(trawler->waitFor(settled, 5000));
}

// Keeps the selection and the focus on different rows and checks that the menu acts on the
// selection: the selected file is trashed and the focused one stays.
TEST_F(SearchScenario, AKeyboardMenuMovesTheSelectedFileToTheTrashAndNoOther)
{
    ASSERT_TRUE(desktop->type(QStringLiteral("report : in projects")));
    ASSERT_TRUE(waitForRows(reports));
    // The first row clicked, then the focus moved to the second without selecting it
    // (Ctrl+Down), as after a Ctrl-click.
    const QJsonArray shown
        = Trawler::queryWindow(trawler->last)[QStringLiteral("list")][QStringLiteral("rows")]
              .toArray();
    desktop->click(rectOf(shown[0][QStringLiteral("rect")]).center());
    // The next key goes to whatever has the focus, so the list must hold it, with the first row
    // selected, before Ctrl+Down is sent.
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        const QJsonObject list = Trawler::queryWindow(state)[QStringLiteral("list")].toObject();
        return list[QStringLiteral("hasFocus")].toBool()
            && list[QStringLiteral("rows")][0][QStringLiteral("selected")].toBool();
    }));
    ASSERT_TRUE(desktop->key(XK_Down, { XK_Control_L }));
    ASSERT_TRUE(trawler->waitFor([](const State& state) {
        const QJsonArray rows
            = Trawler::queryWindow(state)[QStringLiteral("list")][QStringLiteral("rows")].toArray();
        // The state the test depends on: row 0 selected, row 1 current but not selected, row 2 not
        // selected. If the two coincided, trashing the focused row would look correct.
        return rows.size() == 3 && rows[0][QStringLiteral("selected")].toBool()
            && !rows[1][QStringLiteral("selected")].toBool()
            && rows[1][QStringLiteral("current")].toBool()
            && !rows[2][QStringLiteral("selected")].toBool();
    }));
    const QJsonArray rows
        = Trawler::queryWindow(trawler->last)[QStringLiteral("list")][QStringLiteral("rows")]
              .toArray();
    // The paths are taken now because the rows shift once one is trashed: what was row 1 then
    // becomes row 0.
    const QString selected = rows[0][QStringLiteral("path")].toString();
    const QString focused = rows[1][QStringLiteral("path")].toString();

    ASSERT_TRUE(desktop->key(XK_Menu));
    // A default QRect is invalid, so the wait below goes on until the menu lists an enabled "Move
    // to Trash"; while there is no menu, the loop has no items to visit.
    QRect trashItem;
    ASSERT_TRUE(trawler->waitFor([&](const State& state) {
        for (const QJsonValue item :
            state[QStringLiteral("menu")][QStringLiteral("items")].toArray()) {
            if (item[QStringLiteral("text")].toString() == QStringLiteral("Move to Trash")
                && item[QStringLiteral("enabled")].toBool())
                trashItem = rectOf(item[QStringLiteral("rect")]);
        }
        return trashItem.isValid();
    }));
    desktop->click(trashItem.center());

    // Ends as soon as either file is gone. Waiting for the selected one alone would, if the wrong
    // file were trashed, run into the timeout and stop before the checks below could say which
    // file went.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !QFileInfo::exists(selected) || !QFileInfo::exists(focused); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(selected)) << qPrintable(selected);
    EXPECT_TRUE(QFileInfo::exists(focused)) << qPrintable(focused) << " went too";
    // The file must have been moved to the home trash under its own name, not just deleted.
    EXPECT_TRUE(QFileInfo::exists(session.home + QStringLiteral("/.local/share/Trash/files/")
        + QFileInfo(selected).fileName()));
    // The list follows: the trashed row leaves it.
    EXPECT_TRUE(trawler->waitFor(
        [&](const State& state) {
            const QJsonArray shown
                = Trawler::queryWindow(state)[QStringLiteral("list")][QStringLiteral("rows")]
                      .toArray();
            for (const QJsonValue row : shown)
                if (row[QStringLiteral("path")].toString() == selected)
                    return false;
            // The count matters as well as the missing path: a list that was emptied altogether
            // would not contain the trashed row either.
            return shown.size() == 2;
        },
        5000));
}

} // namespace
