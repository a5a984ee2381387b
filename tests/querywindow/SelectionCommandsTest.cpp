/*
 * Drives the selection commands through a whole query window, with trash, file viewer, clipboard
 * and desktop services replaced by fakes that record what they are asked. A test reports results
 * with find(), chooses rows with selectRows(), or opens a context menu with rightClick(), then
 * runs a command by call, menu item, key or mouse and compares the records. The window works
 * through queued calls, so the harness has to settle after a step before its effect is read. The
 * number of results matters: one or two show the cards, a third brings the list.
 */
#include "Dragnet/querywindow/SelectionCommands.h"
#include "Dragnet/querywindow/PopupButtonMenuCopier.h"
#include "Dragnet/querywindow/PreviewLink.h"
#include "Dragnet/querywindow/PreviewPanel.h"
#include "Dragnet/querywindow/ProgressVC.h"
#include "Dragnet/querywindow/QueryTextFieldsVC.h"
#include "Dragnet/querywindow/QueryWindowContentController.h"
#include "Dragnet/querywindow/QueryWindowController.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "Dragnet/results/ResultsCollectionVC.h"
#include "Dragnet/results/ResultsCollectionView.h"
#include "Dragnet/results/ResultsCollectionViewItem.h"
#include "Dragnet/results/ResultsOutlineViewVC.h"
#include "Dragnet/results/UINode.h"
#include "FakeClipboard.h"
#include "FakeDesktopServices.h"
#include "FakeFileViewer.h"
#include "FakeTrash.h"
#include "Platform/desktop/FileUri.h"
#include "QtPrinters.h"
#include "QueryWindowHarness.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace trawler;
using testsupport::QueryWindowHarness;

namespace {

// Collects the fakes in one expression, so that the fixture can open its service scope in a member
// initialiser. The pointers are shared with the fixture, which reads the records from the same
// objects.
platform::Services desktopFakes(const std::shared_ptr<testsupport::FakeTrash>& trash,
    const std::shared_ptr<testsupport::FakeFileViewer>& viewer,
    const std::shared_ptr<testsupport::FakeClipboard>& clipboard,
    const std::shared_ptr<testsupport::FakeDesktopServices>& desktop)
{
    platform::Services services;
    services.trash = trash;
    services.fileViewer = viewer;
    services.clipboard = clipboard;
    services.desktopServices = desktop;
    return services;
}

class WindowSelectionCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // By now the fixture's members exist, so the window is opened with the desktop fakes
        // already in place. The three pointers are only borrowed; the fixture never deletes them.
        window = harness.openWindow();
        content = QueryWindowHarness::content(window);
        list = content->parts().resultsOutlineViewVC->resultsOutlineView;
    }

    // A search for "report" that finds these names, in batches as given.
    void find(const std::vector<std::vector<std::string>>& batches)
    {
        // Starts a new search on each call and never finishes it, so the window keeps saying that
        // it is searching unless the test ends the source.
        harness.search(window, QStringLiteral("report"));
        for (const auto& names : batches) {
            std::vector<SearchResult> batch;
            for (const auto& name : names)
                batch.push_back(QueryWindowHarness::result(name));
            // Each batch is settled before the next is reported, so the window sees them arrive
            // one after the other: { a, b } and then { c } passes through the cards before it
            // reaches the list.
            harness.lastSource()->report(std::move(batch));
            harness.settle();
        }
    }

    void selectRows(std::initializer_list<int> rows)
    {
        // The old selection goes first, so an empty list of rows means nothing selected. Rows are
        // then added one by one and need not be neighbours. The current row is not moved.
        list->selectionModel()->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        harness.settle();
    }

    QStringList listNames() const
    {
        // Names in the order in which the list shows them, read from the first column.
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            names.append(list->model()->index(row, 0).data().toString());
        return names;
    }

    std::vector<std::string> paths(const std::vector<std::shared_ptr<UINode>>& rows) const
    {
        std::vector<std::string> made;
        for (const auto& row : rows)
            made.push_back(row->path());
        return made;
    }

    // Opens the context menu on a row, and runs `inside` while it is open.
    void rightClick(int row, const std::function<void()>& inside)
    {
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        bool ran = false;
        // Queued before the event is sent, because the open menu keeps sendEvent() from returning
        // and the timer fires inside its loop. The callback must close the menu, or the call would
        // not come back.
        QTimer::singleShot(0, content, [&] {
            inside();
            ran = true;
            if (content->selectionCommands().selectionCommandsMenu())
                content->selectionCommands().selectionCommandsMenu()->close();
        });
        // The centre of the row in viewport coordinates, with the same point in screen
        // coordinates, as for a real click on the viewport.
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(list->viewport(), &event);
        // Checked before settling: a callback that only ran during settle() would have run with no
        // menu open.
        EXPECT_TRUE(ran);
        harness.settle();
    }

    QueryWindowHarness harness;
    std::shared_ptr<testsupport::FakeTrash> trash = std::make_shared<testsupport::FakeTrash>();
    std::shared_ptr<testsupport::FakeFileViewer> viewer
        = std::make_shared<testsupport::FakeFileViewer>();
    std::shared_ptr<testsupport::FakeClipboard> clipboard
        = std::make_shared<testsupport::FakeClipboard>();
    std::shared_ptr<testsupport::FakeDesktopServices> desktop
        = std::make_shared<testsupport::FakeDesktopServices>();
    // Stands after the four fakes because it is built from them. The harness is declared earlier
    // still, so it is destroyed after this scope has ended.
    platform::ScopedServices fakes { desktopFakes(trash, viewer, clipboard, desktop) };
    QueryWindowController* window = nullptr;
    QueryWindowContentController* content = nullptr;
    QTreeView* list = nullptr;
};

} // namespace

TEST_F(WindowSelectionCommands, MenuItemsAreValidatedByTheirMenuAndTag)
{
    QMenu other;
    QAction* tagged = other.addAction(QStringLiteral("Tagged"));
    tagged->setProperty(PopupButtonMenuCopier::tagProperty, SelectionCommands::selectionTag);
    QAction* untagged = other.addAction(QStringLiteral("Other"));
    untagged->setProperty(PopupButtonMenuCopier::tagProperty, 7);
    // Given no tag by this test: it depends on the selection through the menu it is in.
    QAction* inMenu = window->menus()->copyPathAction;

    // One item, whether a row is relevant, and the answer expected from validateMenuItem(). Every
    // item is asked both ways.
    struct Case {
        const char* what;
        QAction* item;
        bool relevant;
        bool enabled;
    };
    find({ { "report a", "report b", "report c" } });
    for (const Case& one :
        std::initializer_list<Case> { { "selection menu, nothing relevant", inMenu, false, false },
            { "selection menu, a row relevant", inMenu, true, true },
            { "tag 1000, nothing relevant", tagged, false, false },
            { "tag 1000, a row relevant", tagged, true, true },
            { "another tag, nothing relevant", untagged, false, true },
            { "another tag, a row relevant", untagged, true, true } }) {
        selectRows(one.relevant ? std::initializer_list<int> { 1 } : std::initializer_list<int> {});
        EXPECT_EQ(content->selectionCommands().validateMenuItem(one.item), one.enabled) << one.what;
    }
}

TEST_F(WindowSelectionCommands, TheSelectionMenuFollowsTheSelection)
{
    QueryWindowMenuBar* menus = window->menus();
    // No search has run yet, so the items start disabled and don't wait for a first change of
    // selection. Help does not act on the selection and stays on.
    EXPECT_FALSE(menus->openAction->isEnabled());
    EXPECT_FALSE(menus->moveToTrashAction->isEnabled());
    EXPECT_TRUE(menus->helpAction->isEnabled());

    find({ { "report a", "report b", "report c" } });
    selectRows({ 0 });
    for (QAction* item :
        { menus->openAction, menus->showInFileManagerAction, menus->propertiesAction,
            menus->moveToTrashAction, menus->copyPathAction, menus->previewAction })
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    selectRows({});
    EXPECT_FALSE(menus->copyPathAction->isEnabled());
    // A right click on a row makes it relevant while its menu is open, and only then.
    rightClick(2, [&] { EXPECT_TRUE(menus->copyPathAction->isEnabled()); });
    // rightClick() has settled by now, so the validation that follows the closing of the menu has
    // run as well.
    EXPECT_FALSE(menus->copyPathAction->isEnabled());
}

TEST_F(WindowSelectionCommands, CopyPathPutsOnePathPerLineAndTheFiles)
{
    find({ { "report a", "report b", "report c" } });

    selectRows({});
    // Copying with nothing selected still replaces the clipboard: it gets an empty text and no
    // list of files.
    content->selectionCommands().copyPathAction();
    ASSERT_TRUE(clipboard->contents);
    EXPECT_TRUE(clipboard->contents->hasText());
    EXPECT_EQ(clipboard->contents->text(), QString());
    EXPECT_FALSE(clipboard->contents->hasFormat(QStringLiteral("text/uri-list")));

    selectRows({ 1 });
    content->selectionCommands().copyPathAction();
    EXPECT_EQ(clipboard->contents->text(), QStringLiteral("/srv/found/report b"));

    selectRows({ 0, 1, 2 });
    window->menus()->copyPathAction->trigger();
    EXPECT_EQ(clipboard->contents->text(),
        QStringLiteral("/srv/found/report a\n/srv/found/report b\n/srv/found/report c"));
    // In this format every address ends with a carriage return and a line feed, the last one too.
    // A space in a name becomes %20.
    EXPECT_EQ(clipboard->contents->data(QStringLiteral("text/uri-list")),
        QByteArray("file:///srv/found/report%20a\r\nfile:///srv/found/report%20b\r\n"
                   "file:///srv/found/report%20c\r\n"));
    // Here the word "copy" comes first, then one address per line, with no line break after the
    // last.
    EXPECT_EQ(clipboard->contents->data(QStringLiteral("x-special/gnome-copied-files")),
        QByteArray("copy\nfile:///srv/found/report%20a\nfile:///srv/found/report%20b\n"
                   "file:///srv/found/report%20c"));
    EXPECT_EQ(clipboard->contents->data(QStringLiteral("application/x-kde-cutselection")),
        QByteArray("0"));
    // Three copies, three writes: the one with nothing selected counts, and no copy writes its
    // formats in separate steps.
    EXPECT_EQ(clipboard->writes, 3);
}

// With the cards shown, Edit > Copy and its key copy the selected card's file, as in the list.
TEST_F(WindowSelectionCommands, CopyWithTheCardsShownCopiesTheSelectedCard)
{
    // Without an active window there is no focus widget, and the Ctrl+C below would have nowhere
    // to go.
    window->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    // Two results, so that the window shows the cards.
    find({ { "report a", "report b" } });
    ASSERT_TRUE(content->cardsAreShown());
    ResultsCollectionView* cards = content->parts().resultsCollectionVC->resultsCollectionView;
    ASSERT_EQ(cards->numberOfItems(), 2);
    // A real click, so the card is selected and the keyboard focus moves as they do for a user.
    QTest::mouseClick(cards->itemAtIndex(1)->view(), Qt::LeftButton);
    ASSERT_EQ(paths(content->relevantItems()), std::vector<std::string> { "/srv/found/report b" });

    const std::vector<std::pair<const char*, std::function<void()>>> ways {
        { "Edit > Copy", [&] { window->menus()->copyAction->trigger(); } },
        { "Ctrl+C",
            [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier); } },
    };
    for (const auto& [way, copy] : ways) {
        // Emptied before each way, so that the second cannot pass on what the first one left.
        clipboard->contents.reset();
        copy();
        harness.settle();
        ASSERT_TRUE(clipboard->contents) << way;
        EXPECT_EQ(clipboard->contents->text(), QStringLiteral("/srv/found/report b")) << way;
        EXPECT_EQ(clipboard->contents->data(QStringLiteral("x-special/gnome-copied-files")),
            QByteArray("copy\nfile:///srv/found/report%20b"))
            << way;
    }
}

TEST_F(WindowSelectionCommands, ShortcutsWithModifiersReachTheMenusFromASelectedCard)
{
    window->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    find({ { "report a" } });
    ASSERT_TRUE(content->cardsAreShown());
    ResultsCollectionView* cards = content->parts().resultsCollectionVC->resultsCollectionView;
    ASSERT_EQ(cards->numberOfItems(), 1);
    QTest::mouseClick(cards->itemAtIndex(0)->view(), Qt::LeftButton);
    ASSERT_TRUE(cards->hasFocus());

    // With Alt the key belongs to the Properties menu item, so the card view must let it through
    // instead of opening the card.
    QTest::keyClick(cards, Qt::Key_Return, Qt::AltModifier);
    harness.settle();
    EXPECT_EQ(viewer->propertiesShown,
        std::vector<std::vector<std::string>> { { "/srv/found/report a" } });
    EXPECT_TRUE(desktop->openedUrls.isEmpty()) << "Alt+Return is no Return";

    // The plain key still opens the card.
    QTest::keyClick(cards, Qt::Key_Return);
    harness.settle();
    // Exactly one address: it comes from the plain key, since the list was still empty after
    // Alt+Return.
    EXPECT_EQ(desktop->openedUrls, QList<QUrl> { QUrl::fromLocalFile("/srv/found/report a") });
}

TEST_F(WindowSelectionCommands, TrashRemovesOnlyWhatWasMovedAndReportsTheRest)
{
    // Two cards first; the third result brings the list, and the cards keep their two rows.
    find({ { "report a", "report b" }, { "report c" } });
    ASSERT_EQ(listNames().size(), 3);
    ASSERT_EQ(content->parts().resultsCollectionVC->contents.size(), 2u);
    // Only this file fails; the other two are moved.
    trash->failures["/srv/found/report b"]
        = platform::Error { "Trash", EACCES, "Permission denied" };

    selectRows({ 0, 1, 2 });
    content->selectionCommands().moveToTrashAction();
    harness.settle();

    EXPECT_EQ(trash->asked,
        (std::vector<std::string> {
            "/srv/found/report a", "/srv/found/report b", "/srv/found/report c" }));
    // Two of the three rows leave. The count shown below drops to 1 as well, and still says
    // "Searching..." because the source was not finished.
    EXPECT_EQ(listNames(), QStringList { QStringLiteral("report b") });
    EXPECT_EQ(content->parts().progressVC->progressText->text(),
        QStringLiteral("1 item found. Searching..."))
        << "the count follows the rows";
    // The cards held a and b. Moving a leaves one; c never had a card, so its removal changes
    // nothing here.
    ASSERT_EQ(content->parts().resultsCollectionVC->contents.size(), 1u);
    EXPECT_EQ(
        content->parts().resultsCollectionVC->contents.front()->path(), "/srv/found/report b");

    auto* alert = window->window()->findChild<QMessageBox*>(QStringLiteral("trashFailureAlert"));
    ASSERT_TRUE(alert);
    // Visible after moveToTrashAction() has returned, so the alert does not block the command
    // until it is answered.
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("report b")));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Permission denied")));
    alert->close();
}

TEST_F(WindowSelectionCommands, RevealAndPropertiesGetTheExactPathsOneRequestEach)
{
    // Names that quoting or escaping on the way to the file manager would change.
    const std::string quoted = "report \"quoted\" it's.txt";
    const std::string backslash = "report back\\slash.txt";
    // The bytes ff and fe never occur in UTF-8, so this path would be damaged if it went through a
    // QString and back.
    const std::string bytes = "report bad\xff\xfe bytes.txt";
    find({ { quoted, backslash, bytes } });
    selectRows({ 0, 1, 2 });
    // Taken from the list because the order in which it shows these names is not assumed. The
    // check on the raw bytes below makes sure that this expectation is not damaged itself.
    const std::vector<std::string> expected
        = paths(content->parts().resultsOutlineViewVC->allResultsOutlineViewSelections());
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "/srv/found/" + bytes), expected.end());

    content->selectionCommands().showInFinderAction();
    window->menus()->propertiesAction->trigger();
    std::vector<std::vector<std::string>> oneEach;
    // Each path is to come as a request of its own, both for showing and for properties.
    for (const auto& path : expected)
        oneEach.push_back({ path });
    EXPECT_EQ(viewer->shownItems, oneEach);
    EXPECT_EQ(viewer->propertiesShown, oneEach);
}

TEST_F(WindowSelectionCommands, DeleteTrashesOnlyFromTheResults)
{
    find({ { "report a", "report b", "report c" } });
    selectRows({ 0 });

    // Holds "report" from the search. With the cursor at the start, Delete takes the "r" and
    // leaves "eport", although a row is selected in the list.
    QLineEdit* field = content->parts().queryTextFieldsVC->searchInput;
    field->setFocus();
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    harness.settle();
    EXPECT_TRUE(trash->asked.empty());
    EXPECT_EQ(field->text(), QStringLiteral("eport"));

    // The same key with the focus in the list now trashes the selected row.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    harness.settle();
    EXPECT_EQ(trash->asked, std::vector<std::string> { "/srv/found/report a" });
}

TEST_F(WindowSelectionCommands, OpenKeepsItsShortcutAfterTheActionMenuWasShown)
{
    find({ { "report a", "report b", "report c" } });
    selectRows({ 2 });
    // The action button's menu holds copies of the selection commands, shortcuts shown.
    Q_EMIT content->parts().actionButton->menu()->aboutToShow();
    // The menu is filled when it is about to show. Were it empty, there would be no copies and the
    // key press below would prove nothing.
    ASSERT_FALSE(content->parts().actionButton->menu()->actions().isEmpty());

    list->setFocus();
    // If a copy in the other menu also claimed Ctrl+O, Qt would find the shortcut ambiguous and
    // trigger neither action.
    QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
    harness.settle();
    EXPECT_EQ(desktop->openedUrls, QList<QUrl> { QUrl::fromLocalFile("/srv/found/report c") });
}

TEST_F(WindowSelectionCommands, TheFileManagerAndServicesActOnTheClickedRowOutsideTheSelection)
{
    find({ { "report a", "report b", "report c" } });
    // Rows a and b are selected and c is clicked: the commands must take c alone, not all three.
    selectRows({ 0, 1 });
    rightClick(2, [&] {
        window->menus()->showInFileManagerAction->trigger();
        const auto requestor = content->selectionCommands().validRequestor(
            URLServicesRequestor::fileURLType(), QString());
        // A failed assertion leaves only this callback; rightClick() still closes the menu
        // afterwards.
        ASSERT_TRUE(requestor);
        EXPECT_EQ(requestor->paths(), std::vector<std::string> { "/srv/found/report c" });
    });
    EXPECT_EQ(
        viewer->shownItems, std::vector<std::vector<std::string>> { { "/srv/found/report c" } });
}

TEST_F(WindowSelectionCommands, AMenuOpenedFromTheKeyboardTrashesTheSelectionNotTheRowWithTheFocus)
{
    find({ { "report a", "report b", "report c" } });
    selectRows({ 0 });
    // A Control-click left the focus on a row it did not select.
    list->selectionModel()->setCurrentIndex(
        list->model()->index(2, 0), QItemSelectionModel::NoUpdate);
    list->setFocus();
    bool ran = false;
    // Works like the timer in rightClick(): it fires while the menu is open and has to close it,
    // or the sendEvent() below would not return.
    QTimer::singleShot(0, content, [&] {
        content->selectionCommands().moveToTrashAction();
        ran = true;
        content->selectionCommands().selectionCommandsMenu()->close();
    });
    // Where Qt puts the Menu key's event: the current row of the focused view.
    const QPoint current = list->visualRect(list->currentIndex()).center();
    // The point lies on c. A menu that went by position, as for a mouse click, would trash c
    // instead of a.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, current, list->mapToGlobal(current));
    QCoreApplication::sendEvent(list, &event);
    harness.settle();
    EXPECT_TRUE(ran);
    EXPECT_EQ(trash->asked, std::vector<std::string> { "/srv/found/report a" });
    EXPECT_EQ(
        listNames(), (QStringList { QStringLiteral("report b"), QStringLiteral("report c") }));
}

TEST_F(WindowSelectionCommands, ServicesOfferTheFirstRelevantItemAsAFileUrlOnly)
{
    find({ { "report a", "report b", "report c" } });
    selectRows({});
    EXPECT_FALSE(content->selectionCommands().validRequestor(
        URLServicesRequestor::fileURLType(), QString()));

    selectRows({ 1, 2 });
    // Two rows are relevant here, so the refusal comes from the type.
    EXPECT_FALSE(
        content->selectionCommands().validRequestor(QStringLiteral("text/plain"), QString()));
    const auto requestor = content->selectionCommands().validRequestor(
        URLServicesRequestor::fileURLType(), QString());
    ASSERT_TRUE(requestor);
    EXPECT_EQ(requestor->paths(), std::vector<std::string> { "/srv/found/report b" });

    QMimeData pasteboard;
    // Put there to show what a write does to earlier contents.
    pasteboard.setText(QStringLiteral("before"));
    // Refused, as the file address type is not among those asked for, and the old text stays.
    EXPECT_FALSE(requestor->writeSelection(pasteboard, { QStringLiteral("text/plain") }));
    EXPECT_EQ(pasteboard.text(), QStringLiteral("before"));
    EXPECT_TRUE(requestor->writeSelection(
        pasteboard, { QStringLiteral("text/plain"), URLServicesRequestor::fileURLType() }));
    // Of the two types asked for only the file address is written, and the earlier text is gone: a
    // successful write replaces the contents.
    EXPECT_EQ(pasteboard.formats(), QStringList { URLServicesRequestor::fileURLType() });
    EXPECT_EQ(pasteboard.data(URLServicesRequestor::fileURLType()),
        QByteArray("file:///srv/found/report%20b\r\n"));
}

TEST_F(WindowSelectionCommands, PreviewListsTheSelectedRowsInOrderWhateverIsRightClicked)
{
    find({ { "report a", "report b", "report c", "report d" } });
    // Selected in the order d, a, c, while the preview is expected to follow the order of the
    // rows: a, c, d.
    selectRows({ 3, 0, 2 });
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    // Asks the link again on each call, so the same check can be made once more while the context
    // menu is open.
    const auto items = [&] {
        std::vector<std::string> found;
        for (int index = 0; index < content->previewLink().numberOfPreviewItems(panel); ++index)
            found.push_back(content->previewLink().previewItemAt(panel, index)->path);
        return found;
    };
    const std::vector<std::string> selected
        = { "/srv/found/report a", "/srv/found/report c", "/srv/found/report d" };
    EXPECT_EQ(items(), selected);
    // With three items the valid indexes are 0 to 2. One past the end and a negative one both give
    // no item.
    EXPECT_FALSE(content->previewLink().previewItemAt(panel, 3));
    EXPECT_FALSE(content->previewLink().previewItemAt(panel, -1));
    rightClick(1, [&] {
        // The two answers differ on purpose: the clicked row is what commands act on, while the
        // preview stays with the selection.
        EXPECT_EQ(
            paths(content->relevantItems()), std::vector<std::string> { "/srv/found/report b" });
        EXPECT_EQ(items(), selected);
    });
}

TEST_F(WindowSelectionCommands, SpaceTogglesThePanelAndItsKeysMoveTheList)
{
    find({ { "report a", "report b", "report c" } });
    list->setFocus();
    // Unlike selectRows() this also sets the current row, from which the Down key moves on.
    list->setCurrentIndex(list->model()->index(0, 0));
    harness.settle();

    QTest::keyClick(list, Qt::Key_Space);
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    ASSERT_TRUE(panel->isVisible());
    // While the panel is open, it and the window's preview link point to each other. Closing it
    // must clear both sides, as checked at the end.
    EXPECT_EQ(panel->currentController(), &content->previewLink());
    EXPECT_EQ(content->previewLink().quicklookPanel(), panel);
    ASSERT_TRUE(panel->currentPreviewItem());
    EXPECT_EQ(panel->currentPreviewItem()->path, "/srv/found/report a");
    // The keyboard stayed in the list.
    EXPECT_TRUE(list->hasFocus());

    // A key pressed in the panel moves the list, and the panel follows.
    QTest::keyClick(panel, Qt::Key_Down);
    harness.settle();
    // From row 0 to row 1, although the key was sent to the panel and not to the list.
    EXPECT_EQ(list->currentIndex().row(), 1);
    ASSERT_TRUE(panel->currentPreviewItem());
    EXPECT_EQ(panel->currentPreviewItem()->path, "/srv/found/report b");

    // A mouse event is taken and goes nowhere.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    // True means that the event counts as handled. The row checked next has not moved, so it was
    // not passed on to the list as keys are.
    EXPECT_TRUE(content->previewLink().handle(panel, &click));
    EXPECT_EQ(list->currentIndex().row(), 1);

    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(content->previewLink().quicklookPanel(), nullptr);
    EXPECT_EQ(panel->currentController(), nullptr);
}

TEST_F(WindowSelectionCommands, TheQuickLookButtonFollowsTheActionButtonAndPreviewsTheSelection)
{
    QToolButton* button = content->parts().quickLookButton;
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Preview (Space)"));
    EXPECT_EQ(button->parentWidget(), content->parts().actionButton->parentWidget());
    // Both buttons have the same parent, so their x positions can be compared directly.
    EXPECT_GT(button->x(), content->parts().actionButton->x()) << "after the action button";
    EXPECT_FALSE(button->isEnabled()) << "nothing is selected yet";

    find({ { "report a", "report b", "report c" } });
    // Results alone are not enough; something has to be selected.
    EXPECT_FALSE(button->isEnabled());
    selectRows({ 1 });
    EXPECT_TRUE(button->isEnabled());

    // Pressed, it previews the selection at once; no menu shows.
    QTest::mouseClick(button, Qt::LeftButton);
    harness.settle();
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_TRUE(panel->currentPreviewItem());
    EXPECT_EQ(panel->currentPreviewItem()->path, "/srv/found/report b");
    QTest::mouseClick(button, Qt::LeftButton);
    harness.settle();
    EXPECT_FALSE(panel->isVisible()) << "a second press closes it, as Space does";

    selectRows({});
    EXPECT_FALSE(button->isEnabled());

    // With the cards shown, a selected card enables it.
    harness.lastSource()->finish();
    harness.settle();
    find({ { "report a" } });
    ASSERT_TRUE(content->cardsAreShown());
    // The new search has a card but none is selected yet.
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(
        content->parts().resultsCollectionVC->resultsCollectionView->itemAtIndex(0)->view(),
        Qt::LeftButton);
    harness.settle();
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(WindowSelectionCommands, ThePanelGoesWhenItsWindowCloses)
{
    find({ { "report a", "report b", "report c" } });
    selectRows({ 0 });
    content->showQuickLookPanel();
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    ASSERT_TRUE(panel->isVisible());
    window->window()->close();
    // An object given up with deleteLater() goes only when its deferred delete is delivered, which
    // is asked for by type here. The fixture's pointers into the window may no longer be valid
    // after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    harness.settle();
    // The panel can still be asked after the window has gone, so it does not belong to it; closing
    // the window must both hide it and take away its controller.
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->currentController(), nullptr);
}
