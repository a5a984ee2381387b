// The selection commands driven through a fake provider, with no query window.
#include "Dragnet/querywindow/PopupButtonMenuCopier.h"
#include "Dragnet/querywindow/QueryWindowMenuBar.h"
#include "Dragnet/querywindow/SelectionCommands.h"
#include "Dragnet/results/UINode.h"
#include "FakeClipboard.h"
#include "FakeDesktopServices.h"
#include "FakeFileViewer.h"
#include "FakeTrash.h"
#include "Platform/Services.h"
#include "Platform/desktop/FileUri.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QWidget>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

// Each test sets the relevant rows with pick(), runs a command, and reads what the fakes and the
// provider's callbacks recorded. The callbacks capture `this` and look at the members when they
// are called, so a later pick() takes effect without building `commands` again.
class SelectionCommandsAlone : public ::testing::Test {
protected:
    SelectionCommandsAlone()
    {
        services.trash = trash;
        services.fileViewer = viewer;
        services.clipboard = clipboard;
        services.desktopServices = desktop;
        // The scope can only be opened once all four fakes are in `services`, so `fakes` is an
        // optional filled here.
        fakes.emplace(services);
    }

    // Rows at /srv/found/<name>, relevant from now on.
    void pick(std::initializer_list<const char*> names)
    {
        // Replaces the earlier rows; an empty list means that nothing is relevant. Menu items
        // don't notice: they keep their state until the next validation pass.
        relevant.clear();
        for (const char* name : names)
            relevant.push_back(std::make_shared<UINode>(
                QStringList {}, std::string("/srv/found/") + name, true, 0, 0, 0));
    }

    std::vector<std::shared_ptr<UINode>> relevant;
    // How often the relevant rows were asked for. Tests set it to 0 just before the step they
    // measure.
    int reads = 0;
    // One entry for each call to drop rows, holding the paths of that call. Empty means that no
    // such call was made.
    std::vector<std::vector<std::string>> removed;
    int previews = 0;
    QWidget window;
    SelectionProvider fakeProvider()
    {
        // Returns a copy, so a command goes on with the rows it read even if `relevant` changes
        // meanwhile.
        const auto read = [this] {
            ++reads;
            return relevant;
        };
        return { read, [this](const std::vector<std::string>& paths) { removed.push_back(paths); },
            [this] { ++previews; }, [this] { return &window; } };
    }

    SelectionCommands commands { fakeProvider() };

    std::shared_ptr<testsupport::FakeTrash> trash = std::make_shared<testsupport::FakeTrash>();
    std::shared_ptr<testsupport::FakeFileViewer> viewer
        = std::make_shared<testsupport::FakeFileViewer>();
    std::shared_ptr<testsupport::FakeClipboard> clipboard
        = std::make_shared<testsupport::FakeClipboard>();
    std::shared_ptr<testsupport::FakeDesktopServices> desktop
        = std::make_shared<testsupport::FakeDesktopServices>();
    platform::Services services;
    std::optional<platform::ScopedServices> fakes;
};

} // namespace

TEST_F(SelectionCommandsAlone, AValidationPassReadsTheRelevantItemsOnceAndOnlyWhenAnItemAsks)
{
    QMenu selection;
    QAction* open = selection.addAction(QStringLiteral("Open"));
    QAction* trashItem = selection.addAction(QStringLiteral("Move to Trash"));
    QMenu other;
    QAction* tagged = other.addAction(QStringLiteral("Tagged"));
    // Three ways an item can stand to the selection: `open` and `trashItem` belong by their menu,
    // `tagged` by its tag although it is in another menu, and `untagged` by neither.
    tagged->setProperty(PopupButtonMenuCopier::tagProperty, SelectionCommands::selectionTag);
    QAction* untagged = other.addAction(QStringLiteral("Help"));
    untagged->setProperty(PopupButtonMenuCopier::tagProperty, 7);
    commands.setMenus(&selection, nullptr);

    commands.answerMenuItem(untagged);
    // Set after answerMenuItem(), so that only the validation pass is counted.
    reads = 0;
    commands.validateMenuItems();
    EXPECT_EQ(reads, 0) << "no answered item acts on the selection";
    EXPECT_TRUE(untagged->isEnabled());

    for (QAction* item : { open, trashItem, tagged })
        commands.answerMenuItem(item);
    // Nothing relevant first, then one row, so the items are seen going off and coming on again.
    for (const bool anything : { false, true }) {
        if (anything)
            pick({ "report a" });
        else
            pick({});
        reads = 0;
        commands.validateMenuItems();
        // Three items depend on the selection, yet the pass reads it once for all of them.
        EXPECT_EQ(reads, 1);
        for (QAction* item : { open, trashItem, tagged })
            EXPECT_EQ(item->isEnabled(), anything) << item->text().toStdString();
        EXPECT_TRUE(untagged->isEnabled());
        EXPECT_EQ(commands.validateMenuItem(open), anything);
        EXPECT_TRUE(commands.validateMenuItem(untagged));
    }
    // A caller that knows the answer spares the read.
    reads = 0;
    // The last pick() left a row relevant, so `open` going off shows that the given answer is used
    // and not the provider's.
    commands.validateMenuItems(false);
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(open->isEnabled());
}

TEST_F(SelectionCommandsAlone, EachCommandReadsTheItemsOnceAndHandlesThemInOrder)
{
    // Not in alphabetical order, so a command that sorted its items would fail below.
    pick({ "report b", "report a", "report c" });
    // The file viewer is asked three times with one path each, not once with three.
    const std::vector<std::vector<std::string>> oneEach { { "/srv/found/report b" },
        { "/srv/found/report a" }, { "/srv/found/report c" } };
    const std::vector<std::pair<const char*, std::function<void()>>> all {
        { "open", [&] { commands.openAction(); } },
        { "show in folder", [&] { commands.showInFinderAction(); } },
        { "properties", [&] { commands.getInfoAction(); } },
        { "copy path", [&] { commands.copyPathAction(); } },
    };
    for (const auto& [what, run] : all) {
        reads = 0;
        run();
        EXPECT_EQ(reads, 1) << what;
    }
    EXPECT_EQ(desktop->openedUrls,
        (QList<QUrl> { QUrl::fromLocalFile("/srv/found/report b"),
            QUrl::fromLocalFile("/srv/found/report a"),
            QUrl::fromLocalFile("/srv/found/report c") }));
    EXPECT_EQ(viewer->shownItems, oneEach);
    EXPECT_EQ(viewer->propertiesShown, oneEach);
    ASSERT_TRUE(clipboard->contents);
    // Paths are joined by line breaks, with none after the last.
    EXPECT_EQ(clipboard->contents->text(),
        QStringLiteral("/srv/found/report b\n/srv/found/report a\n/srv/found/report c"));

    commands.showQuickLookPanelAction();
    EXPECT_EQ(previews, 1);
}

TEST_F(SelectionCommandsAlone, TrashDropsOnlyTheMovedRowsAndShowsTheFailuresOnTheWindow)
{
    pick({ "report a", "report b", "report c" });
    // Failures are looked up by path: this one item fails and the other two are moved.
    trash->failures["/srv/found/report b"]
        = platform::Error { "Trash", EACCES, "Permission denied" };
    commands.moveToTrashAction();
    // All three are asked for, so the failure in the middle does not stop the one after it.
    EXPECT_EQ(trash->asked.size(), 3u);
    // One call with both moved paths, not one call for each.
    EXPECT_EQ(removed,
        (std::vector<std::vector<std::string>> {
            { "/srv/found/report a", "/srv/found/report c" } }));
    // Searched for among the window's children, which shows that the alert was given the
    // provider's window as its parent.
    auto* alert = window.findChild<QMessageBox*>(QStringLiteral("trashFailureAlert"));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("report b")));
    delete alert;

    // Nothing moved: no row leaves.
    removed.clear();
    // The failure set above still applies to this path, so now the only item fails.
    pick({ "report b" });
    commands.moveToTrashAction();
    EXPECT_TRUE(removed.empty());
}

TEST_F(SelectionCommandsAlone, TheMenuBarItemsRunTheCommands)
{
    QueryWindowMenuBar menus;
    commands.setMenus(menus.selectionMenu, menus.shareMenu);
    // Has to come before connecting, which already validates the items: `openAction` is off right
    // after it with no further call.
    pick({});
    commands.connectSelectionCommands(menus, {});
    EXPECT_FALSE(menus.openAction->isEnabled());
    EXPECT_TRUE(menus.helpAction->isEnabled());

    pick({ "report a" });
    // pick() only changes what the provider answers, so the item stays off until this pass.
    commands.validateMenuItems();
    ASSERT_TRUE(menus.openAction->isEnabled());
    menus.openAction->trigger();
    menus.previewAction->trigger();
    menus.copyPathAction->trigger();
    EXPECT_EQ(desktop->openedUrls, QList<QUrl> { QUrl::fromLocalFile("/srv/found/report a") });
    EXPECT_EQ(previews, 1);
    ASSERT_TRUE(clipboard->contents);
    EXPECT_EQ(clipboard->contents->text(), QStringLiteral("/srv/found/report a"));
}

TEST_F(SelectionCommandsAlone, ServicesGetTheFirstRelevantItemAsAFileUrlOnly)
{
    pick({});
    EXPECT_FALSE(commands.validRequestor(URLServicesRequestor::fileURLType(), QString()));
    pick({ "report b", "report c" });
    // Rows are relevant here, so it is the type alone that is refused.
    EXPECT_FALSE(commands.validRequestor(QStringLiteral("text/plain"), QString()));
    const auto requestor = commands.validRequestor(URLServicesRequestor::fileURLType(), QString());
    ASSERT_TRUE(requestor);
    // Two rows are relevant and only the first is offered.
    EXPECT_EQ(requestor->paths(), std::vector<std::string> { "/srv/found/report b" });
}

// The clicked row stays relevant until its context menu has gone, so the items are validated
// again on the next turn: a turn the tests deliver as they deliver every other.
TEST_F(SelectionCommandsAlone, AClosingContextMenuValidatesItsItemsOnTheNextTurn)
{
    QueryWindowMenuBar menus;
    commands.setMenus(menus.selectionMenu, menus.shareMenu);
    pick({ "report a" });
    commands.connectSelectionCommands(menus, {});
    ASSERT_TRUE(menus.openAction->isEnabled());

    pick({});
    // The signal is emitted by hand; no menu is opened. The selection is already empty, so an item
    // still enabled means that no validation has run yet.
    Q_EMIT menus.selectionMenu->aboutToHide();
    EXPECT_TRUE(menus.openAction->isEnabled()) << "not inside the menu's own notice";
    // Delivers the validation that was queued by the notice.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(menus.openAction->isEnabled());
}
