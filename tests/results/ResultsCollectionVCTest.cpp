// The card view: rows in, cards out, the query window told of selection, keys and clicks, and
// the previews of image files, on the offscreen platform with a fake clock and main queue.
#include "Dragnet/results/ResultsCollectionVC.h"

#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/results/FileLabelColorText.h"
#include "Dragnet/results/ImageExtensions.h"
#include "Dragnet/results/ResultsCollectionContainerView.h"
#include "Dragnet/results/ResultsCollectionLineLayout.h"
#include "Dragnet/results/ResultsCollectionView.h"
#include "Dragnet/results/ResultsCollectionViewItem.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/results/UINodeIconCache.h"
#include "Dragnet/store/ResultsSQLCache.h"
#include "FakeClock.h"
#include "FakeFileIcons.h"
#include "FakeMainQueue.h"
#include "FakeServices.h"
#include "Platform/Services.h"
#include "Platform/dispatch/Semaphore.h"
#include "Platform/dispatch/SerialQueue.h"
#include "Platform/fs/ExtendedAttributes.h"
#include "QtPrinters.h"
#include "TempTree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <thread>

using namespace trawler;

namespace {

// Stands in for the query window and counts three of its callbacks; the other calls do nothing,
// and relevantItems is empty. The counters never go back by themselves, so a test either zeroes
// them or compares with a count it took earlier. Q_OBJECT in a source file is why the moc output
// is included at the end.
class RecordingController : public QObject, public QueryWindowContentControllerInterface {
    Q_OBJECT
    Q_INTERFACES(trawler::QueryWindowContentControllerInterface)
public:
    int quickLooks = 0;
    int doubleClicks = 0;
    int selectionChanges = 0;
    void performSearchAfterTyping() override { }
    void performSearch() override { }
    void showQuickLookPanel() override { ++quickLooks; }
    void resultsDoubleClick() override { ++doubleClicks; }
    void selectionDidChange() override { ++selectionChanges; }
    void changeCurrentSearchTextAndSearch(const QString&) override { }
    std::vector<std::shared_ptr<UINode>> relevantItems() const override { return {}; }
};

using Rows = std::vector<std::shared_ptr<UINode>>;

// Gives each test a shown card view on top of fake services. Time moves only when a test advances
// mainQueue, while previews are read in real time, so tests wait for those with a signal spy.
class ResultsCollectionVCTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        icons->ownSize = QSize(64, 64);
        // Made with the fake icons in place, so the folder picture is theirs.
        UINodeIconCache::replaceShared(std::make_shared<UINodeIconCache>());
        cards = std::make_unique<ResultsCollectionVC>();
        cards->delegate.reset(&controller);
        // The card places expected in the tests are worked out for this size.
        cards->resize(900, 600);
        cards->show();
        // Delivers the pending show and resize events before the test body starts.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The view goes first, while the controller, the fakes and the icon cache it was made with
        // still exist. Dropping the shared cache afterwards keeps this test's icons out of the
        // next one.
        cards.reset();
        UINodeIconCache::replaceShared(nullptr);
    }

    // Makes a row that is not on any card yet. The default times differ, so the modified and
    // created texts of a card can be told apart.
    std::shared_ptr<UINode> row(const std::string& path, std::uint64_t size = 10,
        bool isLeaf = true, std::int64_t modified = 1'600'000'000,
        std::int64_t created = 1'500'000'000)
    {
        return std::make_shared<UINode>(QStringList(), path, isLeaf, size, modified, created);
    }

    // As the query window hands rows over: from another turn of the event loop.
    void add(Rows rows)
    {
        cards->addResults(std::move(rows));
        // Lets posted work run, so that callers can look at the cards right after this returns.
        // Two calls make two batches, which matters for the order of the cards.
        QCoreApplication::processEvents();
    }
    void clear()
    {
        cards->clear();
        QCoreApplication::processEvents();
    }

    ResultsCollectionView& view() { return *cards->resultsCollectionView; }
    // The helpers use the result without a check, so the index must belong to a card that is
    // shown.
    ResultsCollectionViewItem* card(int index) { return view().itemAtIndex(index); }
    // Reads the names from the text fields in card order, so it checks what is displayed rather
    // than what contents holds.
    QStringList shownNames()
    {
        QStringList names;
        for (int index = 0; index < view().numberOfItems(); ++index)
            names.append(card(index)->textField->text());
        return names;
    }

    // Sends the mouse events straight to the card's widget and returns when they are handled, so
    // effects that are not delayed can be checked at once. Three clicks arrive as press, double
    // click, press, with a release after each.
    void click(int index, int clicks = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = card(index)->view();
        const QPointF at(100, 100);
        const QPointF global = target->mapToGlobal(at);
        auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, global, Qt::LeftButton, buttons, modifiers);
            QApplication::sendEvent(target, &event);
        };
        // Qt reports the second press of a double click as a double click, the third as a press.
        for (int n = 1; n <= clicks; ++n) {
            send(n == 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, Qt::LeftButton);
            // At a release the button is already up, hence no button in the held state.
            send(QEvent::MouseButtonRelease, Qt::NoButton);
        }
    }

    // Whether the key event was taken (not passed on to the window).
    bool press(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&view(), &event);
        // Qt offers a key event that a widget ignores to its parents in turn, so false means that
        // none of them up to the window took it.
        return event.isAccepted();
    }

    // Runs the delayed previews and waits until `count` of them have come back.
    void runPreviews(int count)
    {
        // The spy must exist before the clock moves, or a preview that finishes early would be
        // missed. Previews finished before this call are not counted.
        QSignalSpy finished(cards.get(), &ResultsCollectionVC::previewFinished);
        mainQueue->advance(ResultsCollectionVC::previewDelay);
        // The reading takes real time, which the fake clock cannot shorten. A failed assertion
        // leaves just this helper, and the test goes on with its own checks.
        while (finished.size() < count)
            ASSERT_TRUE(finished.wait(5000)) << finished.size() << " of " << count;
    }

    // The order of these members matters: the queue is built from the clock, and the services
    // below take the clock, the queue and the icons.
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    std::shared_ptr<testsupport::FakeFileIcons> icons
        = std::make_shared<testsupport::FakeFileIcons>();
    // Starts from the common fake services and swaps in this fixture's icons, so that tests can
    // see which files were asked for.
    platform::ScopedServices scoped { [&] {
        platform::Services services = testsupport::fakeServices(clock, mainQueue);
        services.fileIcons = icons;
        return services;
    }() };
    RecordingController controller;
    std::unique_ptr<ResultsCollectionVC> cards;
};

// One flat colour, so a scaled copy has the same colour in its middle and a test can check a
// single pixel.
QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return image;
}

} // namespace

TEST_F(ResultsCollectionVCTest, EachBatchIsSortedByNameAndGoesAfterTheCardsShown)
{
    add({ row("/p/b"), row("/p/a") });
    EXPECT_EQ(shownNames(), (QStringList { "a", "b" }));

    clear();
    EXPECT_EQ(view().numberOfItems(), 0);
    // Two separate batches in the wrong order by name: sorting all cards together would give a, b.
    add({ row("/p/b") });
    add({ row("/p/a") });
    EXPECT_EQ(shownNames(), (QStringList { "b", "a" })) << "cards already shown are not re-sorted";
}

// Shift+F10, the desktop's key for the context menu, opens the cards' menu beside the selected
// card, as the Menu key does.
TEST_F(ResultsCollectionVCTest, ShiftF10OpensTheMenuBesideTheSelectedCard)
{
    add({ row("/srv/a.txt"), row("/srv/b.txt") });
    QMenu menu;
    menu.addAction(QStringLiteral("Move to Trash"));
    view().menu = &menu;
    // The second card is selected, so a menu that opened at the first card or at the view's corner
    // would fail the last check.
    view().changeSelection({ 1 });
    QPoint openedAt;
    int opened = 0;
    // Set up before the key is sent, because an open menu can hold up the key click until it
    // closes. The timer then runs inside the menu's own event loop, notes the position and closes
    // it. If no menu is visible, opened stays 0 and the test fails instead of hanging.
    QTimer::singleShot(0, &menu, [&] {
        if (!menu.isVisible())
            return;
        ++opened;
        openedAt = menu.pos();
        menu.close();
    });
    QTest::keyClick(&view(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(opened, 1);
    QWidget* second = card(1)->view();
    const QRect secondCard(second->mapToGlobal(QPoint(0, 0)), second->size());
    EXPECT_TRUE(secondCard.contains(openedAt)) << "opens on the selected card";
}

TEST_F(ResultsCollectionVCTest, LineOneIsTheSizeWithTheKindOrTheKindAlone)
{
    struct Case {
        const char* name;
        std::uint64_t size;
        bool isLeaf;
    };
    const Case cases[] = {
        { "empty file (no size text)", 0, true },
        { "file with a size", 1'234'567, true },
        { "folder", 4096, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = row("/p/item", c.size, c.isLeaf);
        shown->setDisplayKind(QStringLiteral("Plain Text"));
        // Built from the row's own size text, so the test fixes how the line is put together and
        // not how sizes are written. The next check fixes which rows have a size text: the folder
        // has none in spite of its 4096.
        const QString expected = shown->displayTotalSize()
            ? *shown->displayTotalSize() + QStringLiteral(", Plain Text")
            : QStringLiteral("Plain Text");
        EXPECT_EQ(shown->displayTotalSize().has_value(), c.size > 0 && c.isLeaf);
        clear();
        add({ shown });
        EXPECT_EQ(card(0)->lineOneLabel->text(), expected);
        EXPECT_EQ(ResultsCollectionVC::stringLineOne(*shown), expected);
    }
    EXPECT_TRUE(card(0)->lineTwoLabel->text().startsWith(QStringLiteral("Modified: ")));
    EXPECT_TRUE(card(0)->lineThreeLabel->text().startsWith(QStringLiteral("Created: ")));
    // Cuts off the labels, 10 characters for "Modified: " and 9 for "Created: ", so that the times
    // themselves are compared. Otherwise the differing labels would hide the same time shown
    // twice.
    EXPECT_NE(card(0)->lineTwoLabel->text().mid(10), card(0)->lineThreeLabel->text().mid(9));
}

TEST_F(ResultsCollectionVCTest, CardsShowLargeIconsAndTheFolderPictureAt256)
{
    const auto file = row("/p/notes.txt");
    const auto folder = row("/p/folder", 0, false);
    add({ file, folder });
    // The file's icon is requested by path; the folder's picture must come without a request for
    // its path.
    ASSERT_EQ(icons->fileRequests, (std::vector<std::string> { "/p/notes.txt" }));
    EXPECT_EQ(file->displayImageLarge.size(), QSize(256, 256));
    EXPECT_EQ(file->displayImageLarge.pixelColor(128, 128), testsupport::FakeFileIcons::fileColor);
    EXPECT_EQ(folder->displayImageLarge.size(), QSize(256, 256));
    EXPECT_EQ(
        folder->displayImageLarge.pixelColor(128, 128), testsupport::FakeFileIcons::folderColor);
    // The folder card is first: "folder" sorts before "notes.txt".
    EXPECT_EQ(card(0)->rawImage, folder->displayImageLarge);
    EXPECT_EQ(card(0)->imageView->image(), folder->displayImageLarge);
}

TEST_F(ResultsCollectionVCTest, TagColoursAreReadOnlyForRowsWithoutThem)
{
    testsupport::TempTree tree { "tagged.txt=x" };
    const std::string path = tree.path("tagged.txt");
    // Some file systems refuse user attributes. Tags could not be written there, so a trial
    // attribute decides whether the test can run.
    if (::setxattr(path.c_str(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_TRUE(platform::writeTagNames(path, { "Red", "Work", "Blue" }));
    const std::vector<QColor> fileColours = FSUtilities::colorsForFile(path);
    // Three tags give two colours, so a tag without a colour is left out of the list.
    ASSERT_EQ(fileColours.size(), 2u);

    // Both rows name the same file and differ just in the colour set beforehand. If the file were
    // read for both, the green would be replaced.
    const auto fresh = row(path);
    const auto coloured = row(path);
    coloured->labelColors = { QColor(Qt::green) };
    add({ fresh });
    add({ coloured });
    EXPECT_EQ(fresh->labelColors, fileColours);
    EXPECT_EQ(coloured->labelColors, std::vector<QColor> { QColor(Qt::green) });
    // The row without colours was added first and in its own batch, so it is on card 0.
    EXPECT_EQ(card(0)->lineFourLabel->text(),
        FileLabelColorText::attrStringForColors(fileColours).toHtml());
}

TEST_F(ResultsCollectionVCTest, CardsStandOnOneLineOfTheDefaultWindowAndFollowItsSize)
{
    // The layout works from the area inside the scroll area, so the places below hold only if that
    // fills the whole view.
    ASSERT_EQ(cards->findChild<QScrollArea*>()->size(), QSize(900, 600));
    struct Case {
        int count;
        std::vector<int> x;
    };
    const Case cases[] = { { 1, { 322 } }, { 2, { 147, 497 } }, { 3, { 22, 322, 622 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        clear();
        Rows rows;
        for (int index = 0; index < c.count; ++index)
            rows.push_back(row("/p/" + std::to_string(index)));
        add(rows);
        ASSERT_EQ(view().numberOfItems(), c.count);
        // The layout's top of 140.5 becomes 141, because a widget stands on whole pixels.
        for (int index = 0; index < c.count; ++index)
            EXPECT_EQ(card(index)->view()->geometry(), QRect(c.x[index], 141, 300, 330));
    }
    EXPECT_EQ(view().size(), QSize(900, 590));

    cards->resize(1200, 800);
    QCoreApplication::processEvents();
    // The three cards of the last case are still there. At 1200 wide each has a share of 400 with
    // middles at 200, 600 and 1000, and 128 less gives 72, 472 and 872.
    EXPECT_EQ(card(0)->view()->geometry(), QRect(72, 241, 300, 330));
    EXPECT_EQ(card(2)->view()->geometry(), QRect(872, 241, 300, 330));
}

TEST_F(ResultsCollectionVCTest, OnlyTheSecondClickOfARunOpens)
{
    add({ row("/p/a"), row("/p/b") });
    // Clicks in the run and the opens expected from them. The third click arrives as a plain press
    // and must not open again.
    const std::pair<int, int> clicksAndOpens[] = { { 1, 0 }, { 2, 1 }, { 3, 1 } };
    for (const auto& [clicks, opens] : clicksAndOpens) {
        SCOPED_TRACE(clicks);
        controller.doubleClicks = 0;
        // Every run starts without a selection, so the selection checked below comes from this
        // run's clicks.
        view().changeSelection({});
        click(1, clicks);
        EXPECT_EQ(controller.doubleClicks, opens);
        EXPECT_EQ(view().selectionIndexes(), std::vector<int> { 1 });
        EXPECT_TRUE(card(1)->isSelected());
        EXPECT_FALSE(card(0)->isSelected());
    }
}

TEST_F(ResultsCollectionVCTest, SelectingIsToldAtOnceAndDeselectingALittleLater)
{
    add({ row("/p/a"), row("/p/b") });
    click(0);
    // Nothing was selected before, so there is no deselection to follow and the count stays at 1
    // until the next click.
    EXPECT_EQ(controller.selectionChanges, 1);
    EXPECT_EQ(cards->currentSelection(), cards->contents[0]);

    // From one card to the other: the new selection at once, the lost one 0.01 s later.
    click(1);
    EXPECT_EQ(controller.selectionChanges, 2);
    // Just short of the 0.01 s delay; the remaining 0.001 then brings the late notice. The count
    // thus goes from 1 to 2 at the click and to 3 after the delay.
    mainQueue->advance(0.009);
    EXPECT_EQ(controller.selectionChanges, 2);
    mainQueue->advance(0.001);
    EXPECT_EQ(controller.selectionChanges, 3);
    EXPECT_EQ(cards->selectedItems(), Rows { cards->contents[1] });

    // A click beside the cards only deselects.
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The selection itself is empty at once; just the notice to the query window waits.
    EXPECT_TRUE(cards->selectedItems().empty());
    mainQueue->advance(0.01);
    EXPECT_EQ(controller.selectionChanges, 4);

    // Without a query window nothing is told.
    cards->delegate.reset();
    click(0);
    click(1);
    mainQueue->advance(0.01);
    EXPECT_EQ(controller.selectionChanges, 4);
}

TEST_F(ResultsCollectionVCTest, TheSelectionCountsOnlyWhileTheCardsAreShown)
{
    add({ row("/p/a") });
    click(0);
    cards->hide();
    EXPECT_EQ(cards->currentSelection(), nullptr);
    // Hiding does not clear the selection. It is merely not reported as current, so showing the
    // cards again brings it back without a click.
    EXPECT_EQ(cards->selectedItems(), Rows { cards->contents[0] });
    cards->show();
    EXPECT_EQ(cards->currentSelection(), cards->contents[0]);
}

TEST_F(ResultsCollectionVCTest, PlainSpacePreviewsReturnOpensOtherKeysGoOn)
{
    add({ row("/p/a") });
    click(0);
    struct Case {
        const char* name;
        int key;
        QString text;
        bool taken;
        int quickLooks;
        int opens;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    // Keypad Enter carries the same text as Return but is passed on, so the text alone does not
    // decide. A key with neither code nor text is taken and does nothing.
    const Case cases[] = {
        { "space", Qt::Key_Space, QStringLiteral(" "), true, 1, 0 },
        { "return", Qt::Key_Return, QStringLiteral("\r"), true, 0, 1 },
        { "keypad enter", Qt::Key_Enter, QStringLiteral("\r"), false, 0, 0 },
        { "alt+return", Qt::Key_Return, QStringLiteral("\r"), false, 0, 0, Qt::AltModifier },
        { "ctrl+space", Qt::Key_Space, QStringLiteral(" "), false, 0, 0, Qt::ControlModifier },
        { "a letter", Qt::Key_A, QStringLiteral("a"), false, 0, 0 },
        { "no key, no text", 0, QString(), true, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.quickLooks = controller.doubleClicks = 0;
        EXPECT_EQ(press(c.key, c.text, c.modifiers), c.taken);
        EXPECT_EQ(controller.quickLooks, c.quickLooks);
        EXPECT_EQ(controller.doubleClicks, c.opens);
    }
    // Arrows move the selection as the collection's own keys.
    add({ row("/p/b") });
    view().changeSelection({ 0 });
    EXPECT_TRUE(press(Qt::Key_Right, QString()));
    EXPECT_EQ(view().selectionIndexes(), std::vector<int> { 1 });

    cards->delegate.reset();
    EXPECT_TRUE(press(Qt::Key_Space, QStringLiteral(" "))) << "taken without a query window";
    // The last pass of the loop left the count at 0, so any call would show here.
    EXPECT_EQ(controller.quickLooks, 0);
}

TEST_F(ResultsCollectionVCTest, RemovingDropsTheCardsKeepsTheSelectionAndTellsTheCache)
{
    const auto cache = ResultsSQLCache::shared();
    SearchResult cached;
    cached.diskKey = "disk";
    cached.path = "/p/never-shown";
    // A path that is in the cache but on no card, to show later that removal reaches the cache by
    // itself.
    cache->add({ cached });
    // Reads the cached paths on the cache's own queue, in turn with its other work. The inner
    // lambda returns nothing because ASSERT_TRUE can only be used where a plain return is allowed.
    auto cachedPaths = [&] {
        std::vector<std::string> paths;
        ResultsSQLCache::readWriteCacheQueue().sync([&] {
            auto db = cache->openInMemory();
            ASSERT_TRUE(db);
            for (const auto& found : db->query("select path from pathItems").rows)
                paths.push_back(*found.find("path")->text());
        });
        return paths;
    };
    // Lets the work already queued for the cache finish, so the test does not look too early.
    ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
    ASSERT_EQ(cachedPaths(), std::vector<std::string> { "/p/never-shown" });

    add({ row("/p/a"), row("/p/b"), row("/p/c") });
    click(2);
    // Later counts are compared with this one, so the notice for the click itself does not matter.
    const int told = controller.selectionChanges;
    cards->removeItemsFromResultsWithPaths({ "/p/a" });
    EXPECT_EQ(shownNames(), (QStringList { "b", "c" }));
    // The removal moves c from index 2 to 1, so the selection has to follow the row and not the
    // number.
    EXPECT_EQ(cards->selectedItems(), Rows { cards->contents[1] }) << "c stays selected";
    // Goes past the deselection delay; a false notice caused by the move would have been counted
    // by now.
    mainQueue->advance(0.01);
    EXPECT_EQ(controller.selectionChanges, told);

    // A path no card shows still reaches the cache.
    cards->removeItemsFromResultsWithPaths({ "/p/never-shown" });
    EXPECT_EQ(shownNames(), (QStringList { "b", "c" }));
    ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
    EXPECT_TRUE(cachedPaths().empty());

    // The selected card going is told as a deselection.
    cards->removeItemsFromResultsWithPaths({ "/p/c" });
    EXPECT_TRUE(cards->selectedItems().empty());
    mainQueue->advance(0.01);
    EXPECT_EQ(controller.selectionChanges, told + 1);
}

TEST_F(ResultsCollectionVCTest, AnImageCardShowsItsFramedPreviewASecondLater)
{
    testsupport::TempTree tree { "notes.txt=hello" };
    const std::string photo = tree.path("photo.png");
    ASSERT_TRUE(picture(QSize(1800, 1200)).save(QString::fromStdString(photo)));
    add({ row(photo), row(tree.path("notes.txt")) });
    ASSERT_EQ(shownNames(), (QStringList { "notes.txt", "photo.png" }));
    // Kept from before the delay, to show that nothing changes too early and to differ from the
    // preview later.
    const QImage icon = card(1)->rawImage;
    EXPECT_EQ(icon.size(), QSize(256, 256));
    click(1);

    mainQueue->advance(0.9);
    EXPECT_EQ(card(1)->rawImage, icon);
    // The text file asks for a preview too, so two must come back although one picture changes.
    runPreviews(2);
    // Fitted into 450 x 450 and framed; the text file keeps its icon.
    EXPECT_EQ(card(1)->rawImage.size(), QSize(450, 300));
    EXPECT_EQ(card(1)->rawImage.pixelColor(225, 150), QColor(30, 120, 200));
    // The card was selected while it still had its icon, so the arriving preview must get the
    // selected look without another click.
    EXPECT_EQ(card(1)->imageView->image(), applyVignette(card(1)->rawImage)) << "selected";
    EXPECT_EQ(card(0)->rawImage, cards->contents[0]->displayImageLarge);
}

TEST_F(ResultsCollectionVCTest, APreviewNeverLandsOnACardThatShowsAnotherRowNow)
{
    // The photo's card comes first, so removing the photo moves the text file's row onto it.
    testsupport::TempTree tree { "a.txt=text", "z.txt=text" };
    const std::string photo = tree.path("photo.png");
    ASSERT_TRUE(picture(QSize(300, 300)).save(QString::fromStdString(photo)));

    // Cleared before the delay is over: the new search's card keeps its icon.
    add({ row(photo) });
    clear();
    add({ row(tree.path("a.txt")) });
    runPreviews(1);
    // The card must stand for the new search's row, and its picture must be that row's icon rather
    // than the photo asked for before the clear.
    EXPECT_EQ(card(0)->representedObject, cards->contents[0]);
    EXPECT_EQ(card(0)->rawImage, cards->contents[0]->displayImageLarge);

    // The card is re-used for another row before the delay is over.
    clear();
    add({ row(photo), row(tree.path("z.txt")) });
    // The text file moves from card 1 to card 0, where the photo's preview was due, and asks for a
    // preview again from its new place. That makes three: two from the first arrangement and one
    // from this.
    cards->removeItemsFromResultsWithPaths({ photo });
    // Both first previews find their cards changed or gone; the card that moved up reads its own.
    runPreviews(3);
    EXPECT_EQ(card(0)->rawImage, cards->contents[0]->displayImageLarge);

    // ... or while the picture is being read.
    clear();
    add({ row(photo), row(tree.path("z.txt")) });
    QSignalSpy finished(cards.get(), &ResultsCollectionVC::previewFinished);
    mainQueue->advance(ResultsCollectionVC::previewDelay);
    // The delay is over and the reads have been started, so this time a result may come back for a
    // card that has changed in the meantime.
    cards->removeItemsFromResultsWithPaths({ photo });
    // Two previews of the first configuration, one of the card that moved up.
    while (finished.size() < 2)
        ASSERT_TRUE(finished.wait(5000));
    // The card that moved up began its own delay at the removal, so the clock has to move once
    // more before the third preview can come.
    mainQueue->advance(ResultsCollectionVC::previewDelay);
    while (finished.size() < 3)
        ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(card(0)->rawImage, cards->contents[0]->displayImageLarge);
}

TEST_F(ResultsCollectionVCTest, ClosingWithAPreviewBeingReadIsSafe)
{
    testsupport::TempTree tree;
    const std::string photo = tree.path("photo.png");
    ASSERT_TRUE(picture(QSize(20, 20)).save(QString::fromStdString(photo)));
    // A read that stays in the middle until it is told to stop, then has a picture to deliver.
    platform::Semaphore reading(0);
    // Written on the reader's thread and read by the test, hence atomic.
    std::atomic<bool> readerReturned { false }, stoppedByTheView { false };
    // The reader refers to local variables of this test, so it has to be finished before the test
    // ends. Resetting the cards below must see to that.
    cards->previewReader = [&](const std::string&, int, const std::atomic<bool>& cancelled) {
        reading.signal();
        // A deadline only so that a broken build fails instead of hanging.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cancelled && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        stoppedByTheView = cancelled.load();
        readerReturned = true;
        // Returns a picture even after being stopped, so that there is something which could
        // wrongly be delivered.
        return picture(QSize(20, 20));
    };
    auto shown = row(photo);
    add({ shown });
    QSignalSpy finished(cards.get(), &ResultsCollectionVC::previewFinished);
    mainQueue->advance(ResultsCollectionVC::previewDelay);
    // Goes on once the reader has really begun; otherwise the view might close before there was a
    // read to stop.
    ASSERT_TRUE(reading.waitFor(std::chrono::seconds(30)));

    cards.reset();
    // Checked straight after the reset and without waiting, so destroying the view must itself
    // wait for the reader to return.
    EXPECT_TRUE(readerReturned) << "the reader is stopped before the view goes";
    EXPECT_TRUE(stoppedByTheView);
    // Runs whatever was queued for the main thread, so a late delivery would happen now and be
    // counted by the spy.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0) << "nothing is delivered to the closed view";
    // The one owner left is the local variable: the cards, the contents and the preview work have
    // all let go of the row.
    EXPECT_EQ(shown.use_count(), 1) << "nothing holds the row any more";
}

#include "ResultsCollectionVCTest.moc"
