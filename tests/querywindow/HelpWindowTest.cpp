/*
 * Checks the help window, which lists the pages of a folder and shows the selected one. The static
 * functions that order and title pages are tested on file names alone; the other tests open the
 * one shared window on the built-in pages, a temporary folder or a folder that does not exist.
 * Closing clears the shared pointer at once but deletes the window later, so the tests send the
 * deferred deletions themselves before they look at what is left. The folder setting is static and
 * is put back after each test.
 */
#include "Dragnet/querywindow/HelpWindow.h"
#include "QtPrinters.h"
#include "TempTree.h"

#include <QApplication>
#include <QListWidget>
#include <QSplitter>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace trawler;

namespace {

class HelpWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A test may have closed the window itself, in which case there is no shared one left.
        if (HelpWindow* window = HelpWindow::shared())
            window->window()->close();
        // No event loop runs between tests, so a window waiting for deletion would live on into
        // the next one without this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Puts back the built-in pages, or the next test would read a temporary folder that is
        // gone.
        HelpWindow::helpFilesFolder = QStringLiteral(":/HelpFiles");
    }

    static QStringList titles(const HelpWindow& window)
    {
        QStringList found;
        for (int row = 0; row < window.tableView->count(); ++row)
            found.append(window.tableView->item(row)->text());
        return found;
    }

    // Counts visible top-level windows by object name, so a second window is noticed even when the
    // shared pointer does not refer to it.
    static int helpWindowsOpen()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count
                += widget->objectName() == QLatin1String("HelpWindowWindow") && widget->isVisible();
        return count;
    }
};

} // namespace

TEST_F(HelpWindowTest, PagesAreOrderedByTheirNumberAndTitledByTheirName)
{
    struct Case {
        const char* file;
        long long key;
        const char* title;
    };
    // The key is the number between the last two dots, and 1000 where there is none: "Release 1.5
    // notes.3.html" gives 3 and keeps the dot in its title. The part "x2" is no number, so the key
    // is 1000, yet it is still left out of the title.
    for (const Case& one : std::initializer_list<Case> { { "Basics.2.html", 2, "Basics" },
             { "Intro.html", 1000, "Intro" }, { "Extra.rtfd", 1000, "Extra" },
             { "Release 1.5 notes.3.html", 3, "Release 1.5 notes" },
             { "Last.999.html", 999, "Last" }, { "Later.1001.html", 1001, "Later" },
             { "Odd.x2.html", 1000, "Odd" }, { "/some/folder/Deep.7.html", 7, "Deep" } }) {
        EXPECT_EQ(HelpWindow::pageOrderKey(QString::fromUtf8(one.file)), one.key) << one.file;
        EXPECT_EQ(HelpWindow::pageTitle(QString::fromUtf8(one.file)), QString::fromUtf8(one.title))
            << one.file;
    }

    EXPECT_EQ(HelpWindow::sortedPages({ QStringLiteral("C.3.html"), QStringLiteral("A.1.html"),
                  QStringLiteral("B.2.html") }),
        (QStringList {
            QStringLiteral("A.1.html"), QStringLiteral("B.2.html"), QStringLiteral("C.3.html") }));
    // A page without a number counts as 1000, so it falls between 999 and 1001.
    EXPECT_EQ(HelpWindow::sortedPages({ QStringLiteral("Later.1001.html"),
                  QStringLiteral("Extra.html"), QStringLiteral("Last.999.html") }),
        (QStringList { QStringLiteral("Last.999.html"), QStringLiteral("Extra.html"),
            QStringLiteral("Later.1001.html") }));
    // Pages with the same number are ordered by name, whatever order they came in.
    EXPECT_EQ(HelpWindow::sortedPages({ QStringLiteral("B.1.html"), QStringLiteral("A.1.html") }),
        (QStringList { QStringLiteral("A.1.html"), QStringLiteral("B.1.html") }));
}

TEST_F(HelpWindowTest, AFolderOfPagesIsListedInOrderAndTheFirstPageShown)
{
    // Each entry is a file name and its content. The hidden file's 0 would put it first, so its
    // absence from the list shows that it is skipped, not just sorted last.
    testsupport::TempTree pages { "Second.2.html=<p>two</p>", "First.1.html=<p>one</p>",
        ".hidden.0.html=<p>hidden</p>", "Loose.html=<p>loose</p>" };
    HelpWindow::helpFilesFolder = QString::fromStdString(pages.path());
    HelpWindow* window = HelpWindow::show();
    EXPECT_EQ(titles(*window),
        (QStringList {
            QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Loose") }));
    EXPECT_EQ(window->tableView->currentRow(), 0);
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("one"));
    // Changing the current row is enough to load that page; no click is needed.
    window->tableView->setCurrentRow(2);
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("loose"));
}

TEST_F(HelpWindowTest, AMissingFolderGivesAnEmptyWindow)
{
    HelpWindow::helpFilesFolder = QStringLiteral("/nonexistent/trawler/HelpFiles");
    HelpWindow* window = HelpWindow::show();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(window->tableView->count(), 0);
    EXPECT_TRUE(window->textView->toPlainText().isEmpty());
}

TEST_F(HelpWindowTest, ShowTwiceKeepsOneWindowAndClosingLetsItGo)
{
    HelpWindow* first = HelpWindow::show();
    // Moves away from the first row, so that the check after the second show can tell a kept
    // window from one filled anew.
    first->tableView->setCurrentRow(2);
    EXPECT_EQ(HelpWindow::show(), first);
    EXPECT_EQ(helpWindowsOpen(), 1);
    EXPECT_EQ(first->tableView->currentRow(), 2);

    first->window()->close();
    // The shared pointer is already empty before the window is deleted, so a show in between would
    // not return the closing one.
    EXPECT_EQ(HelpWindow::shared(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(helpWindowsOpen(), 0);

    HelpWindow* again = HelpWindow::show();
    EXPECT_EQ(helpWindowsOpen(), 1);
    // The new window starts at its first page and does not take over row 2 from the closed one.
    EXPECT_EQ(again->tableView->currentRow(), 0);
}

TEST_F(HelpWindowTest, EscapeAndControlWCloseTheWindowFromEitherPane)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[]
        = { { Qt::Key_Escape, Qt::NoModifier }, { Qt::Key_W, Qt::ControlModifier } };
    for (const auto& [key, modifiers] : keys) {
        for (const bool inList : { true, false }) {
            // Each combination of key and pane closes the window, so each needs a new one.
            HelpWindow* help = HelpWindow::show();
            // The cast gives both branches a common type, as a list and a text browser do not
            // convert to each other.
            QWidget* pane = inList ? static_cast<QWidget*>(help->tableView) : help->textView;
            QTest::keyClick(pane, key, modifiers);
            EXPECT_EQ(HelpWindow::shared(), nullptr) << key << (inList ? " in the list" : "");
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(helpWindowsOpen(), 0) << key;
        }
    }
}

TEST_F(HelpWindowTest, TheListStaysBetweenItsLimitsAndKeepsItsWidth)
{
    HelpWindow* window = HelpWindow::show();
    QSplitter* split = window->splitView;
    // Lets the window be laid out first, so that the sizes set below apply to a splitter with its
    // real width.
    QCoreApplication::processEvents();
    // The splitter reports the size asked for; the list itself keeps to its limits.
    split->setSizes({ 50, 900 });
    // 50 was asked for, which is less than the list accepts, so it stays at its minimum; 600 below
    // is cut to the maximum in the same way.
    EXPECT_EQ(window->tableView->width(), HelpWindow::minimumListWidth);
    split->setSizes({ 600, 300 });
    EXPECT_EQ(window->tableView->width(), HelpWindow::maximumListWidth);
    split->setSizes({ 250, 600 });
    // The 200 extra pixels must go to the text pane, as the list is still expected to be 250 wide.
    window->window()->resize(window->window()->width() + 200, window->window()->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->tableView->width(), 250);
}

TEST_F(HelpWindowTest, TheApplicationsPagesExplainTheLanguageAndItsExamples)
{
    HelpWindow* window = HelpWindow::show();
    const QStringList found = titles(*window);
    // An assertion, since first() below must not be called on an empty list.
    ASSERT_GE(found.size(), 5);
    EXPECT_EQ(found.first(), QStringLiteral("Getting Started"));
    EXPECT_TRUE(found.contains(QStringLiteral("The Query Language")));
    EXPECT_TRUE(found.contains(QStringLiteral("Trawler on Linux")));
    for (int row = 0; row < found.size(); ++row) {
        window->tableView->setCurrentRow(row);
        // More than 200 characters of plain text: a page that failed to load or holds little but
        // markup fails here.
        EXPECT_GT(window->textView->toPlainText().size(), 200) << found[row].toStdString();
    }
    window->tableView->setCurrentRow(static_cast<int>(found.indexOf(QStringLiteral("Examples"))));
    const QString examples = window->textView->toPlainText();
    for (const char* example : { ": today", ": downloads today", "summer : is video",
             "reports : modified in 2016", "pasta : inside recipies", ".m4v : bigger than 10mb",
             "new york : is audio", ".jpg : tag red", "DATA : case sensitive" })
        EXPECT_TRUE(examples.contains(QString::fromUtf8(example))) << example;
}
