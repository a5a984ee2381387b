/*
 * Checks the life of a query window from opening to destruction: the number in its title, its
 * place in the list of open windows, the menus and content controller that belong to it, and what
 * must be gone once it closes. The window tests build a QueryWindowHarness first and move time
 * forward by hand, so delayed work runs when a test asks for it. The display number and the log
 * flag belong to the process, not to a window, so tests compare with a value read at the start or
 * put the flag back. The menu bar is also tested alone.
 */
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/core/AppShouldLog.h"
#include "Dragnet/core/GCDAdditions.h"
#include "Dragnet/core/Logger.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "Dragnet/querywindow/SelectionCommands.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/ResultsVisibleItemsCheck.h"
#include "Dragnet/store/History.h"
#include "Platform/foundation/UserDefaults.h"
#include "QtPrinters.h"
#include "QueryWindowHarness.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QSet>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

// The first number is left out of the title: 1 gives "Find", 2 gives "Find #2".
QString expectedTitle(int number)
{
    return number < 2 ? QStringLiteral("Find") : QStringLiteral("Find #") + QString::number(number);
}

// Destroys the window before returning. Deferred deletions would otherwise wait for the event
// loop, so they are delivered here by hand; the pointer passed in must not be used afterwards.
void close(QueryWindowController* window)
{
    window->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(QueryWindowController, TitlesCountEveryWindowOfTheRunAndNeverReuseANumber)
{
    testsupport::QueryWindowHarness harness;
    // The count runs on through the whole process, and earlier tests may have opened windows. With
    // before = 3 the two titles must be "Find #4" and "Find #5".
    const int before = QueryWindowController::nextWindowDisplayNumber();
    auto* first = harness.openWindow();
    auto* second = harness.openWindow();
    EXPECT_EQ(first->window()->windowTitle(), expectedTitle(before + 1));
    EXPECT_EQ(second->window()->windowTitle(), expectedTitle(before + 2));
    // The literal titles hold only when no window was opened earlier in the process.
    if (before == 0) {
        EXPECT_EQ(first->window()->windowTitle(), QStringLiteral("Find"));
        EXPECT_EQ(second->window()->windowTitle(), QStringLiteral("Find #2"));
    }

    // Closing both must not give their numbers back: with before = 0 the next window is "Find #3",
    // although it is the only one this test still has open.
    close(first);
    close(second);
    auto* third = harness.openWindow();
    EXPECT_EQ(third->window()->windowTitle(), expectedTitle(before + 3));
}

TEST(QueryWindowController, AClosedWindowsDelayKeysGoWithItWhileItsLastSearchIsStillRecorded)
{
    testsupport::QueryWindowHarness harness;
    platform::UserDefaults::standard()->setBool(true, History::historyEnabledKey);
    auto* window = harness.openWindow();
    QueryWindowContentController* content = testsupport::QueryWindowHarness::content(window);
    harness.type(window, QStringLiteral("report"));
    harness.search(window, QStringLiteral("report"));
    // Rows shown in the list schedule its check of the visible rows.
    harness.lastSource()->report({ testsupport::QueryWindowHarness::result("report 1") });
    harness.settle();
    // Copied as strings, because the controllers that hand them out are destroyed by the close.
    const std::vector<std::string> keys { content->historyDelayKey(),
        content->parts().queryTextFieldsVC->searchDelayKey(),
        content->parts().queryTextFieldsVC->suggestionClearingKey(),
        content->parts().resultsOutlineViewVC->visibleItems().checkKey() };
    // Each key must have a pending operation first, otherwise finding none after the close would
    // prove nothing.
    for (const std::string& key : keys)
        ASSERT_NE(GCDAdditions::operationForKey(key), nullptr) << key;

    close(window);
    for (const std::string& key : keys)
        EXPECT_EQ(GCDAdditions::operationForKey(key), nullptr) << key;
    // The delayed operation went with the window, yet the search must be in the history. Going
    // past the delay also shows that it is not recorded a second time.
    harness.advance(QueryWindowContentController::historyDelay + 1);
    EXPECT_EQ(History::queries(), QStringList { QStringLiteral("report") });
}

TEST(QueryWindowController, TheListHoldsExactlyTheOpenWindows)
{
    testsupport::QueryWindowHarness harness;
    // A reference to the live list, so the sizes read below follow the opening and the closing.
    const auto& windows = QueryWindowController::allQueryWindows();
    const std::size_t before = windows.size();
    auto* window = QueryWindowController::newQueryWindow();
    ASSERT_EQ(windows.size(), before + 1);
    EXPECT_EQ(windows.back(), window);
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(window->window()->objectName(), QStringLiteral("QueryWindow"));
    EXPECT_EQ(window->objectName(), QStringLiteral("queryWindowController"));

    // A QPointer turns null when its object is destroyed, so the two checks at the end tell a
    // deleted controller from one that is merely hidden. The raw window pointer dangles after the
    // close.
    QPointer<QueryWindowController> held(window);
    QPointer<QueryWindowContentController> content(window->contentController());
    close(window);
    EXPECT_EQ(windows.size(), before);
    EXPECT_FALSE(held);
    EXPECT_FALSE(content);
}

TEST(QueryWindowController, EachWindowHasItsOwnMenusAndKnowsItsContentController)
{
    testsupport::QueryWindowHarness harness;
    auto* first = harness.openWindow();
    auto* second = harness.openWindow();
    ASSERT_NE(first->menus(), nullptr);
    EXPECT_NE(first->menus(), second->menus());
    // Compared as interface pointers, since the interface part of an object may have another
    // address than the object itself.
    EXPECT_EQ(first->windowContentController.get(),
        static_cast<QueryWindowContentControllerInterface*>(first->contentController()));
    EXPECT_EQ(QueryWindowController::controllerOf(first->contentController()), first);
    EXPECT_EQ(first->scriptingMenu, first->menus()->scriptsMenu);
    EXPECT_EQ(first->sharingMenu, first->menus()->shareMenu);
    // Reached through the content controller, the selection menu must be the very object in this
    // window's menu bar.
    EXPECT_EQ(first->contentController()->selectionCommands().selectionCommandsMenu(),
        first->menus()->selectionMenu);
}

TEST(QueryWindowController, HandlersSeeEveryNewWindowBeforeItShows)
{
    testsupport::QueryWindowHarness harness;
    // The handler stays for the rest of the run (there is no removing one): it must not refer to
    // this test's locals once the test is over.
    const auto visibleWhenSeen = std::make_shared<std::vector<bool>>();
    const auto seeWindow = [visibleWhenSeen](QueryWindowController& window) {
        visibleWhenSeen->push_back(window.window()->isVisible());
        // The window must already be in the list when the handler runs, although it is still
        // hidden.
        EXPECT_NE(std::find(QueryWindowController::allQueryWindows().begin(),
                      QueryWindowController::allQueryWindows().end(), &window),
            QueryWindowController::allQueryWindows().end());
    };
    QueryWindowController::addWindowDidLoadHandler(seeWindow);
    harness.openWindow();
    // One entry means that the handler ran once for the one window opened; false means that the
    // window was not yet visible.
    EXPECT_EQ(*visibleWhenSeen, std::vector<bool> { false });
}

TEST(QueryWindowMenuBar, TheShortcutsAreFixedWhateverTheThemeBindsToTheStandardKeys)
{
    // The test platform binds the standard keys as another desktop would (Close to Ctrl+F4,
    // Quit to nothing): the window's own keys must not follow it.
    QueryWindowMenuBar menus;
    struct Case {
        QAction* action;
        const char* keys;
    };
    for (const Case& c : { Case { menus.newWindowAction, "Ctrl+N" },
             Case { menus.closeWindowAction, "Ctrl+W" }, Case { menus.quitAction, "Ctrl+Q" },
             Case { menus.copyAction, "Ctrl+C" }, Case { menus.findAction, "Ctrl+F" },
             Case { menus.preferencesAction, "Ctrl+," }, Case { menus.openAction, "Ctrl+O" },
             Case { menus.showInFileManagerAction, "Ctrl+Alt+R" },
             Case { menus.propertiesAction, "Alt+Return" }, Case { menus.moveToTrashAction, "Del" },
             Case { menus.copyPathAction, "Ctrl+Shift+C" }, Case { menus.previewAction, "Space" },
             Case { menus.helpAction, "F1" } }) {
        // Portable text reads the same on every platform and in every language, unlike the native
        // form.
        const QKeySequence expected
            = QKeySequence::fromString(QString::fromLatin1(c.keys), QKeySequence::PortableText);
        // A key name that Qt cannot parse would give an empty sequence and make the comparison
        // below meaningless.
        ASSERT_FALSE(expected.isEmpty());
        // The whole list is compared, so a second shortcut added beside the expected one fails
        // too.
        EXPECT_EQ(c.action->shortcuts(), QList<QKeySequence> { expected })
            << c.keys << " on " << qPrintable(c.action->text()) << ": "
            << qPrintable(c.action->shortcut().toString(QKeySequence::PortableText));
    }
}

TEST(QueryWindowMenuBar, EveryMenuOpensWithALetterOfItsOwn)
{
    QueryWindowMenuBar menus;
    QSet<QKeySequence> letters;
    for (QAction* menu : menus.actions()) {
        // Qt derives the mnemonic from the ampersand in the title: "&File" gives Alt+F, and a
        // title without one gives an empty sequence.
        const QKeySequence letter = QKeySequence::mnemonic(menu->text());
        EXPECT_FALSE(letter.isEmpty()) << qPrintable(menu->text());
        EXPECT_FALSE(letters.contains(letter)) << qPrintable(
            menu->text()) << " shares " << qPrintable(letter.toString(QKeySequence::PortableText));
        letters.insert(letter);
    }
    // With no letter shared, the size of the set is also the number of menus in the bar.
    EXPECT_EQ(letters.size(), 6);
}

namespace {

// Keeps the logged lines so that a test can search them after the delays have run out.
class RecordingLog : public LogDelegate {
public:
    QStringList lines;
    void addToLogString(const QString& s) override { lines.append(s); }
};

} // namespace

TEST(QueryWindowController, AClosedWindowLeavesNoLeakReport)
{
    testsupport::QueryWindowHarness harness;
    appShouldLog = true;
    const auto log = std::make_shared<RecordingLog>();
    Logger::shared().addDelegate(log);
    harness.settle();
    auto* window = harness.openWindow();
    close(window);
    // Goes past the moment of the leak check; stopping earlier would pass without the check having
    // run.
    harness.advance(QueryWindowController::leakCheckDelay + 1);
    appShouldLog = false;
    for (const QString& line : log->lines)
        EXPECT_FALSE(line.contains(QStringLiteral("Memory Leak!"))) << line.toStdString();
}

TEST(LeakDetector, ReportsAnObjectStillAliveAfterTheDelay)
{
    testsupport::QueryWindowHarness harness;
    appShouldLog = true;
    const auto log = std::make_shared<RecordingLog>();
    Logger::shared().addDelegate(log);
    harness.settle();
    // Lives on the stack until the test ends, so it is certainly alive when the check falls due.
    QObject survivor;
    survivor.setObjectName(QStringLiteral("survivor"));
    LeakDetector::check(&survivor);
    // Half a unit before the delay nothing may be reported. The advance by 1 below then ends half
    // a unit after it, so the report must fall between the two.
    harness.advance(QueryWindowController::leakCheckDelay - 0.5);
    EXPECT_FALSE(log->lines.join(QString()).contains(QStringLiteral("Memory Leak!")));
    harness.advance(1);
    appShouldLog = false;
    // The report names the object by its class and its object name. The lines are joined first, so
    // it does not matter how the log splits them.
    EXPECT_TRUE(log->lines.join(QString()).contains(
        QStringLiteral("\u2022\u2022\u2022\u2022\u00A0Memory Leak! QObject survivor")))
        << log->lines.join(QString()).toStdString();
}
