/*
 * Checks two helpers that act when a menu is about to open. One fills a popup menu with copies of
 * another menu's items, enables them when the controller has items to act on, and passes a click
 * on to the original. The other triggers the menu's one item as the menu opens and closes it
 * again. A fake controller supplies the list of items, and signal spies count the triggers.
 */
#include "Dragnet/querywindow/CancelTrackingMenuDelegate.h"
#include "Dragnet/querywindow/PopupButtonMenuCopier.h"
#include "QtPrinters.h"

#include <QAction>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

class FakeController : public QObject, public QueryWindowContentControllerInterface {
    Q_OBJECT
    Q_INTERFACES(trawler::QueryWindowContentControllerInterface)
public:
    std::vector<std::shared_ptr<UINode>> items;
    void performSearchAfterTyping() override { }
    void performSearch() override { }
    void showQuickLookPanel() override { }
    void resultsDoubleClick() override { }
    void selectionDidChange() override { }
    void changeCurrentSearchTextAndSearch(const QString&) override { }
    std::vector<std::shared_ptr<UINode>> relevantItems() const override { return items; }
};

// Shows separators as "-", so that one comparison covers the texts, the order and the separators.
QStringList titles(const QMenu& menu)
{
    QStringList found;
    for (QAction* action : menu.actions())
        found.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return found;
}

class MenuCopier : public ::testing::Test {
protected:
    // The source holds one item with a shortcut, a tag and data, then a separator, a plain item
    // and a submenu, so each kind of entry is there to be copied or left out.
    MenuCopier()
    {
        open = source.addAction(QStringLiteral("Open"));
        open->setShortcut(QKeySequence::Open);
        open->setProperty(PopupButtonMenuCopier::tagProperty, 7);
        open->setData(QStringLiteral("payload"));
        source.addSeparator();
        source.addAction(QStringLiteral("Move to Trash"));
        source.addMenu(QStringLiteral("Share"))->addAction(QStringLiteral("Mail"));
        copier.menuToCopy = &source;
        copier.delegate.reset(&controller);
        copier.becomeDelegateOf(&target);
    }

    QMenu source;
    QMenu target;
    QAction* open = nullptr;
    FakeController controller;
    // Declared last and so destroyed first, before the menus and the controller it refers to.
    PopupButtonMenuCopier copier;
};

} // namespace

TEST_F(MenuCopier, CopiesItemsAndSeparatorsButNoSubmenus)
{
    copier.menuNeedsUpdate(&target);
    EXPECT_EQ(titles(target),
        (QStringList {
            QStringLiteral("Open"), QStringLiteral("-"), QStringLiteral("Move to Trash") }));
    QAction* copy = target.actions().first();
    EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(copy->property(PopupButtonMenuCopier::tagProperty).toInt(), 7);
    EXPECT_EQ(copy->data().toString(), QStringLiteral("payload"));
}

TEST_F(MenuCopier, OpeningTwiceGivesTheItemsOnce)
{
    // Sends the signal a menu sends before it opens. Source items added a second time without
    // removing the old copies would give six entries, not three.
    Q_EMIT target.aboutToShow();
    Q_EMIT target.aboutToShow();
    EXPECT_EQ(titles(target).size(), 3);
}

TEST_F(MenuCopier, CopiesAreEnabledOnlyWithSomethingToActOn)
{
    copier.menuNeedsUpdate(&target);
    EXPECT_FALSE(target.actions().first()->isEnabled());

    // A null item will do, because the copies are enabled by there being an item, not by what it
    // is.
    controller.items.push_back(nullptr);
    copier.menuNeedsUpdate(&target);
    EXPECT_TRUE(target.actions().first()->isEnabled());

    // The controller still has its item, but without a delegate the copier cannot ask for it, so
    // the copies are disabled.
    copier.delegate.reset();
    copier.menuNeedsUpdate(&target);
    EXPECT_FALSE(target.actions().first()->isEnabled());
}

TEST_F(MenuCopier, ACopyTriggersItsSource)
{
    controller.items.push_back(nullptr);
    copier.menuNeedsUpdate(&target);
    // The spy watches the source's action, so the count shows that triggering the copy was passed
    // on.
    QSignalSpy triggered(open, &QAction::triggered);
    target.actions().first()->trigger();
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(MenuCopier, WithoutASourceOnlyTheOldCopiesGo)
{
    copier.menuNeedsUpdate(&target);
    copier.menuToCopy = nullptr;
    copier.menuNeedsUpdate(&target);
    EXPECT_TRUE(target.actions().isEmpty());
}

TEST(CancelTrackingMenu, PerformsItsOneItemOnceAndCloses)
{
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("Preview"));
    QSignalSpy triggered(item, &QAction::triggered);
    CancelTrackingMenuDelegate delegate;
    delegate.becomeDelegateOf(&menu);

    menu.popup(QPoint(10, 10));
    // Already triggered when popup returns, before any event is processed.
    EXPECT_EQ(triggered.count(), 1);
    // The menu closes later, so this keeps processing events until it is gone. The count is then
    // checked again, as closing must not trigger the item a second time.
    QTRY_VERIFY(!menu.isVisible());
    EXPECT_EQ(triggered.count(), 1);
}

TEST(CancelTrackingMenu, AnEmptyMenuJustCloses)
{
    QMenu menu;
    CancelTrackingMenuDelegate delegate;
    delegate.becomeDelegateOf(&menu);
    menu.popup(QPoint(10, 10));
    QTRY_VERIFY(!menu.isVisible());
}

#include "MenuDelegatesTest.moc"
