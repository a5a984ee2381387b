/*
 * Checks the reading of files and the shared preview panel against real files in a temporary tree.
 * Two tests call PreviewContent::load directly and compare the kind, text and picture sizes it
 * returns. The others put a FakeController in control: the panel calls it to begin, asks it for
 * the item count and items, and emits previewShown once a read item is on screen. What is shown
 * therefore may be checked only after waiting on a signal spy, while control and the current item
 * can be checked at once.
 */
#include "Dragnet/querywindow/PreviewPanel.h"
#include "Dragnet/querywindow/PreviewContent.h"
#include "QtPrinters.h"
#include "TempTree.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace trawler;
using Kind = PreviewContent::Kind;

namespace {

// A window that controls the panel with a list of files.
class FakeController : public QObject,
                       public PreviewPanelController,
                       public PreviewPanelDataSource,
                       public PreviewPanelDelegate {
    Q_OBJECT
    Q_INTERFACES(trawler::PreviewPanelController trawler::PreviewPanelDataSource
            trawler::PreviewPanelDelegate)
public:
    // A test may change this while the controller is in control; it then calls reloadData so that
    // the panel asks again.
    std::vector<std::string> items;
    int begun = 0;
    int ended = 0;
    QList<int> keys;

    bool acceptsPreviewPanelControl(PreviewPanel*) override { return true; }
    void beginPreviewPanelControl(PreviewPanel* panel) override
    {
        ++begun;
        // Taking control is where the panel learns whom to ask for items and whom to send events
        // to, so both must be set here.
        panel->setDataSource(this);
        panel->setDelegate(this);
    }
    void endPreviewPanelControl(PreviewPanel*) override { ++ended; }
    int numberOfPreviewItems(PreviewPanel*) override { return static_cast<int>(items.size()); }
    std::optional<PreviewItem> previewItemAt(PreviewPanel*, int index) override
    {
        // The sign is tested before the cast, which would turn -1 into a huge number. With two
        // items, index 2 gives nullopt.
        if (index < 0 || static_cast<std::size_t>(index) >= items.size())
            return std::nullopt;
        const std::string& path = items[static_cast<std::size_t>(index)];
        return PreviewItem { path, QUrl::fromLocalFile(QString::fromStdString(path)) };
    }
    bool handle(PreviewPanel*, QEvent* event) override
    {
        // The event type makes the cast valid. Other events are not recorded but still count as
        // handled.
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent*>(event)->key());
        return true;
    }
};

// The picture format follows from the suffix of the path. A failed ASSERT leaves only this helper,
// so the calling test goes on.
void writePicture(const std::string& path, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
}

class PreviewPanelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs after the test's local controllers are destroyed and before tree is, so the panel
        // is hidden while the files still exist.
        if (PreviewPanel::sharedPreviewPanelExists())
            PreviewPanel::sharedPreviewPanel()->orderOut();
    }

    // Shows the panel for the controller and waits until its item is on screen.
    bool shown(QSignalSpy& spy, int count = 1)
    {
        // The count is the total since the spy was made, so a second showing is awaited with 2.
        // Testing it before waiting accepts a signal that has already come; each wait gives up
        // after five seconds.
        while (spy.count() < count)
            if (!spy.wait(5000))
                return false;
        return true;
    }

    testsupport::TempTree tree { "notes.txt=first line\nsecond line\n", "page.html=<h1>Title</h1>",
        "readme.md=# Heading\n\n*text*", "folder/", "data.bin" };
};

} // namespace

TEST_F(PreviewPanelTest, EachKindOfItemIsReadAsItShows)
{
    writePicture(tree.path("wide.png"), QSize(400, 200));
    // The literal is split because a hex escape takes in every hex digit that follows, and E is
    // one. The length 8 is given since the text holds zero bytes; without it the string would end
    // after F, at 4 bytes.
    std::string binary("\x7f"
                       "ELF\0\0\x01\x02",
        8);
    binary += std::string(100, '\0');
    FILE* out = std::fopen(tree.path("data.bin").c_str(), "wb");
    ASSERT_TRUE(out);
    std::fwrite(binary.data(), 1, binary.size(), out);
    std::fclose(out);
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
    // The byte ff never occurs in UTF-8, so the path has to reach the file system as raw bytes; a
    // round trip through a QString would name another file.
    const std::string awkward = tree.path("bad\xff name.txt");
    out = std::fopen(awkward.c_str(), "wb");
    ASSERT_TRUE(out);
    std::fputs("text under a name that is no UTF-8", out);
    std::fclose(out);

    struct Case {
        std::string path;
        Kind kind;
    };
    for (const Case& one :
        std::initializer_list<Case> { { tree.path("notes.txt"), Kind::plainText },
            { tree.path("page.html"), Kind::html }, { tree.path("readme.md"), Kind::markdown },
            { tree.path("wide.png"), Kind::image }, { tree.path("data.bin"), Kind::information },
            { tree.path("folder"), Kind::information },
            // A pipe is never opened: reading it would wait for a writer.
            { tree.path("pipe"), Kind::information }, { awkward, Kind::plainText },
            { tree.path("missing.txt"), Kind::information } })
        EXPECT_EQ(PreviewContent::load(one.path, QSize(100, 100)).kind, one.kind) << one.path;

    const PreviewContent picture = PreviewContent::load(tree.path("wide.png"), QSize(100, 100));
    // Fitting 400 x 200 into 100 x 100 scales by a quarter and keeps the proportions, giving 100 x
    // 50, while imageSize keeps the full size.
    EXPECT_EQ(picture.image.size(), QSize(100, 50));
    EXPECT_EQ(picture.imageSize, QSize(400, 200));
    EXPECT_EQ(PreviewContent::load(tree.path("notes.txt"), QSize(100, 100)).text,
        QStringLiteral("first line\nsecond line\n"));
}

TEST_F(PreviewPanelTest, ALongTextShowsItsBeginningWithoutABrokenCharacter)
{
    // "é" takes two bytes; the limit falls between them.
    std::string text(PreviewContent::textLimit - 1, 'a');
    // The first byte of the character is the last one within textLimit. Cutting there would leave
    // half a character, so it is dropped and textLimit - 1 letters remain.
    text += "\xc3\xa9 and more after the limit";
    FILE* out = std::fopen(tree.path("long.txt").c_str(), "wb");
    ASSERT_TRUE(out);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);

    const PreviewContent content = PreviewContent::load(tree.path("long.txt"), QSize(100, 100));
    EXPECT_EQ(content.kind, Kind::plainText);
    EXPECT_TRUE(content.truncated);
    EXPECT_EQ(content.text, QString(PreviewContent::textLimit - 1, QLatin1Char('a')));
    EXPECT_FALSE(PreviewContent::load(tree.path("notes.txt"), QSize(100, 100)).truncated);
}

TEST_F(PreviewPanelTest, ThePanelShowsTheItemsOfItsControllerAndDropsStaleReads)
{
    writePicture(tree.path("wide.png"), QSize(400, 200));
    FakeController controller;
    controller.items = { tree.path("wide.png"), tree.path("notes.txt") };
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    // Made before the panel opens, so that no showing is missed.
    QSignalSpy spy(panel, &PreviewPanel::previewShown);

    panel->makeKeyAndOrderFront(&controller);
    EXPECT_EQ(controller.begun, 1);
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(shown(spy));
    EXPECT_EQ(panel->shownKind(), Kind::image);
    EXPECT_EQ(panel->numberOfItems(), 2);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("previewTitle"))->text(),
        QStringLiteral("wide.png  \u2014  1 of 2"));

    // The second item is asked for while the first is still read: only the second shows.
    controller.items = { tree.path("page.html"), tree.path("notes.txt") };
    panel->reloadData();
    // No events are processed between these two calls, so the first read cannot be delivered
    // before the index changes.
    panel->setCurrentPreviewItemIndex(1);
    ASSERT_TRUE(shown(spy, 2));
    EXPECT_EQ(panel->shownKind(), Kind::plainText);
    EXPECT_EQ(panel->currentPreviewItem()->path, tree.path("notes.txt"));
    auto* text = panel->findChild<QTextBrowser*>(QStringLiteral("previewText"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("first line\nsecond line\n"));
    // The stale read of the first item, ended and delivered, shows nothing.
    panel->waitForReads();
    // Waiting only ends the reads; their results arrive through the event loop. Without this call
    // the count could stay at 2 merely because nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(panel->currentPreviewItem()->path, tree.path("notes.txt"));

    // The same item again is not read again.
    panel->reloadData();
    panel->waitForReads();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 2);

    // Keys go to the controller; Escape closes the panel and ends control.
    QTest::keyClick(panel, Qt::Key_Up);
    EXPECT_EQ(controller.keys, QList<int> { Qt::Key_Up });
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(controller.ended, 1);
    EXPECT_EQ(panel->currentController(), nullptr);
}

TEST_F(PreviewPanelTest, AFolderShowsItsInformationAndNoItemShowsNothing)
{
    FakeController controller;
    controller.items = { tree.path("folder") };
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    QSignalSpy spy(panel, &PreviewPanel::previewShown);
    panel->makeKeyAndOrderFront(&controller);
    ASSERT_TRUE(shown(spy));
    EXPECT_EQ(panel->shownKind(), Kind::information);
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("previewInformation"))->isVisible());

    controller.items.clear();
    panel->reloadData();
    // An empty list clears the current item and the shown kind within reloadData, so there is no
    // signal to wait for.
    EXPECT_FALSE(panel->currentPreviewItem());
    EXPECT_FALSE(panel->shownKind());
}

TEST_F(PreviewPanelTest, ControlPassesToTheNextControllerAndEndsWithTheController)
{
    auto first = std::make_unique<FakeController>();
    FakeController second;
    first->items = { tree.path("notes.txt") };
    second.items = { tree.path("readme.md") };
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    panel->makeKeyAndOrderFront(first.get());
    // The handover ends the first controller's control once and takes the current item from the
    // second, without waiting for the first one's read.
    panel->updateController(&second);
    EXPECT_EQ(first->ended, 1);
    EXPECT_EQ(panel->currentController(), &second);
    EXPECT_EQ(panel->currentPreviewItem()->path, tree.path("readme.md"));

    panel->updateController(first.get());
    // The controller is destroyed while in control. The panel must notice this itself and hide,
    // even though the second controller is still alive.
    first.reset();
    EXPECT_FALSE(panel->isVisible());
}

#include "PreviewPanelTest.moc"
