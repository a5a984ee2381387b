// A window's link to the preview panel, driven through a fake provider, with no query window.
#include "Dragnet/querywindow/PreviewLink.h"
#include "Dragnet/querywindow/PreviewPanel.h"
#include "Dragnet/results/UINode.h"
#include "QtPrinters.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

class PreviewLinkTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Asks first whether the panel exists, so a test that never used it does not fetch it
        // here. The panel outlives a single test, and what it shows or still reads must not reach
        // the next one.
        if (PreviewPanel::sharedPreviewPanelExists()) {
            PreviewPanel::sharedPreviewPanel()->orderOut();
            PreviewPanel::sharedPreviewPanel()->stopReading();
        }
    }

    // A link inside its own window, showing rows at /srv/found/<name>.
    struct Window {
        explicit Window(std::initializer_list<const char*> names)
        {
            for (const char* name : names)
                rows.push_back(std::make_shared<UINode>(
                    QStringList {}, std::string("/srv/found/") + name, true, 0, 0, 0));
        }
        std::vector<std::shared_ptr<UINode>> rows;
        QList<int> keys;
        QWidget widget;
        // Members are built in order, so widget exists before the link is given its address; the
        // link is never deleted here, because widget owns it. Both lambdas hold this, so a Window
        // must stay at its address: the test that needs to end one early keeps it in a unique_ptr.
        PreviewLink* link
            = new PreviewLink(PreviewProvider { [this] { return rows; },
                                  [this](const QKeyEvent& key) { keys.append(key.key()); } },
                &widget);
    };
};

} // namespace

TEST_F(PreviewLinkTest, ThePanelShowsTheProvidedRowsInOrder)
{
    Window window { "report c", "report a" };
    PreviewLink& link = *window.link;
    // Count and items come from the provider's rows alone, so a null panel is enough here.
    ASSERT_EQ(link.numberOfPreviewItems(nullptr), 2);
    EXPECT_EQ(link.previewItemAt(nullptr, 0)->path, "/srv/found/report c");
    EXPECT_EQ(link.previewItemAt(nullptr, 1)->url, QUrl::fromLocalFile("/srv/found/report a"));
    // With two rows the valid indexes are 0 and 1; 2 and -1 give an empty optional.
    EXPECT_FALSE(link.previewItemAt(nullptr, 2));
    EXPECT_FALSE(link.previewItemAt(nullptr, -1));
    window.rows.clear();
    EXPECT_EQ(link.numberOfPreviewItems(nullptr), 0) << "asked afresh each time";
}

TEST_F(PreviewLinkTest, TogglingOpensThePanelUnderTheLinksControlAndClosesIt)
{
    Window window { "report a" };
    PreviewLink& link = *window.link;
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();

    link.showQuickLookPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentController(), &link);
    EXPECT_EQ(link.quicklookPanel(), panel);
    EXPECT_EQ(panel->numberOfItems(), 1);

    // The same call closes the panel when this link already controls it, and control is given up
    // with it.
    link.showQuickLookPanel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(link.quicklookPanel(), nullptr);
    EXPECT_EQ(panel->currentController(), nullptr);
}

TEST_F(PreviewLinkTest, TheActiveWindowTakesTheShownPanelAndItsWindowClosingHidesIt)
{
    Window first { "report a" };
    auto second = std::make_unique<Window>(std::initializer_list<const char*> { "b", "c" });
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();

    second->link->windowBecameActive();
    EXPECT_FALSE(panel->isVisible()) << "a hidden panel stays hidden";
    EXPECT_EQ(panel->currentController(), nullptr);

    first.link->showQuickLookPanel();
    // The row counts differ, 1 against 2, so the 2 below proves that the panel now asks the second
    // link.
    second->link->windowBecameActive();
    EXPECT_EQ(panel->currentController(), second->link);
    EXPECT_EQ(first.link->quicklookPanel(), nullptr);
    EXPECT_EQ(panel->numberOfItems(), 2);

    // Destroys the widget and its link while that link controls the panel. The first window is
    // still alive, yet the panel hides instead of going back to it.
    second.reset();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PreviewLinkTest, KeysGoBackToTheResultsAndEveryEventCountsAsHandled)
{
    Window window { "report a", "report b" };
    PreviewLink& link = *window.link;
    link.showQuickLookPanel();
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(link.handle(panel, &down));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    // The click also returns true but leaves no trace in keys, since the provider's callback takes
    // key events only.
    EXPECT_TRUE(link.handle(panel, &click));
    EXPECT_EQ(window.keys, QList<int> { Qt::Key_Down });
}
