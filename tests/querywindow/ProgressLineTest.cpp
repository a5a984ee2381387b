/*
 * Drives one ProgressVC through the events of a search and checks its text, its error image and
 * its tool tips. Most tests call the immediate show... methods and read the result at once; the
 * queued start needs runQueued() before anything changes. The text is the number of items found,
 * then the notes set off by dashes, then ". Searching..." until the search completes. Loops over
 * cases reuse the same line, so each pass opens with showSearchesBegin(), which drops the counts,
 * errors and notes of the pass before.
 */
#include "Dragnet/querywindow/ProgressVC.h"
#include "QtPrinters.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace trawler;

namespace {

class ProgressLine : public ::testing::Test {
protected:
    // The expected texts hold US grouping such as "1,234,567", so the machine's own locale must
    // not decide. The member `line` already exists when SetUp runs: the locale reaches only what
    // it formats later.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The line's queued reports change it on a later turn of the event loop; the window tells
    // it with the immediate ones (`show...`), which the other tests drive.
    void runQueued() { QCoreApplication::sendPostedEvents(); }
    QString text() const { return line.progressText->text(); }
    // In most tests the line itself is never shown, so isVisible() would be false for its children
    // whatever their state. isHidden() tells whether the image itself was hidden.
    bool errorShown() const { return !line.errorImage->isHidden(); }

    ProgressVC line;
};

// The wording for an error number belongs to the C library and differs between systems, so
// expected tool tips are built from it instead of being written out.
QString reason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

} // namespace

TEST_F(ProgressLine, StartsEmptyAndChangesOnlyOnALaterTurn)
{
    EXPECT_EQ(text(), QString());
    line.searchesWillBeginNotification();
    // The notification has only been posted so far; the text changes when runQueued() delivers it.
    EXPECT_EQ(text(), QString());
    runQueued();
    EXPECT_EQ(text(), QStringLiteral("Searching..."));
}

TEST_F(ProgressLine, CountsWhileSearchingAndWhenFinished)
{
    struct Case {
        std::int64_t count;
        const char* searching;
        const char* finished;
    };
    // Zero reads "No items found" rather than "0 items", one takes the singular, and grouping
    // starts at four digits.
    const Case cases[] = {
        { 0, "No items found. Searching...", "No items found" },
        { 1, "1 item found. Searching...", "1 item found" },
        { 2, "2 items found. Searching...", "2 items found" },
        { 1000, "1,000 items found. Searching...", "1,000 items found" },
        { 1234567, "1,234,567 items found. Searching...", "1,234,567 items found" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        line.showSearchesBegin();
        line.showTotalResultsFound(c.count);
        EXPECT_EQ(text(), QString::fromLatin1(c.searching));
        line.showSearchesCompleted();
        EXPECT_EQ(text(), QString::fromLatin1(c.finished));
    }
}

TEST_F(ProgressLine, UnreadableFoldersAreCountedAfterTheItemsFoundAndStayAfterTheEnd)
{
    line.showSearchesBegin();
    line.showTotalResultsFound(1204);
    line.searchErrorOccured(EACCES, "/home/anna/Private");
    EXPECT_TRUE(errorShown());
    EXPECT_EQ(text(),
        QStringLiteral("1,204 items found \u2014 1 folder could not be read. Searching..."));
    // The same folder as before: it must not be counted again. Of the four reports three name
    // different folders, hence "3 folders" below.
    line.searchErrorOccured(EACCES, "/home/anna/Private");
    line.searchErrorOccured(EIO, "/home/anna/Old disk");
    line.searchErrorOccured(EACCES, "/home/anna/Mail");
    // The count of what was found still shows: the line does not flip to an error text.
    line.showTotalResultsFound(1204);
    EXPECT_EQ(text(),
        QStringLiteral("1,204 items found \u2014 3 folders could not be read. Searching..."));

    line.showSearchesCompleted();
    EXPECT_EQ(text(), QStringLiteral("1,204 items found \u2014 3 folders could not be read"));
    EXPECT_TRUE(errorShown()) << "the finished line keeps its error image";
    // The folders are listed in the order of their first report, each with its own reason, and the
    // repeated one appears once.
    const QString listed = line.errorImage->toolTip();
    EXPECT_EQ(listed,
        QStringLiteral("These folders could not be read:\n/home/anna/Private \u2014 ")
            + reason(EACCES) + QStringLiteral("\n/home/anna/Old disk \u2014 ") + reason(EIO)
            + QStringLiteral("\n/home/anna/Mail \u2014 ") + reason(EACCES));
    EXPECT_EQ(line.progressText->toolTip(), listed);
}

TEST_F(ProgressLine, TheLineKeepsItsHeightWhenTheErrorImageShows)
{
    line.resize(600, line.sizeHint().height());
    line.show();
    // Taken before any error is reported. The size hint must already leave room for the image, or
    // its appearance would push the results.
    const int height = line.sizeHint().height();
    line.showSearchesBegin();
    line.showTotalResultsFound(1);
    line.searchErrorOccured(EACCES, "/srv/locked");
    ASSERT_TRUE(errorShown());
    EXPECT_EQ(line.sizeHint().height(), height) << "the results above would move";
    EXPECT_GE(height, line.errorImage->sizeHint().height());
}

TEST_F(ProgressLine, AnErrorAfterTheEndNeverSaysSearching)
{
    const std::pair<bool, const char*> cases[] = {
        { false, "2 items found \u2014 1 folder could not be read" },
        { true, "2 items found \u2014 1 folder could not be read \u2014 stopped" },
    };
    for (const auto& [stopped, expected] : cases) {
        SCOPED_TRACE(expected);
        line.showSearchesBegin();
        line.showTotalResultsFound(2);
        if (stopped)
            line.showSearchStopped();
        line.showSearchesCompleted();
        // A report can still arrive after the end. It is added to the count, but must not bring
        // back ". Searching...", and in the stopped case the note on folders goes before
        // "stopped".
        line.searchErrorOccured(EACCES, "/srv/late");
        EXPECT_EQ(text(), QString::fromUtf8(expected));
        EXPECT_TRUE(errorShown());
    }
}

TEST_F(ProgressLine, TheToolTipNamesTheFirstFoldersAndCountsTheRest)
{
    line.showSearchesBegin();
    line.showItemsNotShown({ .inSystemFolders = 4 });
    // Each path is different, since a repeated one would count once. The total of 1,215 is the 15
    // folders that get listed plus 1,200 that are only counted.
    for (int i = 0; i < ProgressVC::listedFolders + 1200; ++i)
        line.searchErrorOccured(EACCES, "/srv/locked " + std::to_string(i));
    line.showSearchesCompleted();
    EXPECT_EQ(text(),
        QStringLiteral("No items found \u2014 4 in system folders not shown \u2014 1,215 folders "
                       "could not be read"));
    const QStringList lines = line.errorImage->toolTip().split(QLatin1Char('\n'));
    // One heading, one line for each listed folder and the closing "and 1,200 more": 15 + 2 = 17
    // lines.
    ASSERT_EQ(lines.size(), ProgressVC::listedFolders + 2);
    EXPECT_EQ(lines.first(), QStringLiteral("These folders could not be read:"));
    EXPECT_EQ(lines.last(), QStringLiteral("and 1,200 more"));
    // The line's own tool tip names the switch first, then the folders.
    const QString tip = line.progressText->toolTip();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Shown when"))) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral("and 1,200 more"))) << tip.toStdString();
}

TEST_F(ProgressLine, PathsOnMountedVolumesAreShownWithoutTheMountFolder)
{
    // Only what lies below the mount folder is shortened: "/mnt/Disk/a" loses "/mnt/", while
    // "/mnt" itself would leave nothing to show and stays whole.
    const std::pair<const char*, const char*> cases[] = {
        { "/mnt/Disk/a", "Disk/a" },
        { "/mnt", "/mnt" },
        { "/home/anna/a", "/home/anna/a" },
    };
    for (const auto& [path, shown] : cases) {
        line.showSearchesBegin();
        // The new start has emptied the list, so each pass has a single folder and the singular
        // heading.
        line.searchErrorOccured(ENOENT, path);
        EXPECT_EQ(line.errorImage->toolTip(),
            QStringLiteral("This folder could not be read:\n") + QString::fromLatin1(shown)
                + QStringLiteral(" \u2014 ") + reason(ENOENT));
    }
}

TEST_F(ProgressLine, AnInvalidQueryShowsTheErrorImage)
{
    line.showSearchesBegin();
    line.searchInvalidQuery();
    // The message replaces the whole line, with neither a count nor ". Searching..." after it.
    EXPECT_EQ(text(), QStringLiteral("Invalid Query Text"));
    EXPECT_TRUE(errorShown());
    EXPECT_EQ(line.errorImage->toolTip(), QStringLiteral("Invalid Query Text"));
}

TEST_F(ProgressLine, ANewSearchStartsAgainFromNothing)
{
    line.showSearchesBegin();
    line.searchErrorOccured(EIO, "/x");
    line.searchInvalidQuery();
    // The start has to clear the message, the image, the tool tip and also the memory of folders
    // already counted.
    line.showSearchesBegin();
    EXPECT_EQ(text(), QStringLiteral("Searching..."));
    EXPECT_FALSE(errorShown());
    EXPECT_TRUE(line.errorImage->toolTip().isEmpty());
    // "/x" was reported before the restart and still counts as 1 now. With no total reported yet,
    // the error turns the bare "Searching..." into a line that opens with "No items found".
    line.searchErrorOccured(EIO, "/x");
    EXPECT_EQ(
        text(), QStringLiteral("No items found \u2014 1 folder could not be read. Searching..."));
}

TEST_F(ProgressLine, AnErrorBeforeTheQueuedStartIsClearedByIt)
{
    line.searchesWillBeginNotification();
    line.searchErrorOccured(EIO, "/x");
    // The start was posted before the error but is handled after it, so it wipes the error as left
    // over from earlier.
    runQueued();
    EXPECT_EQ(text(), QStringLiteral("Searching..."));
    EXPECT_FALSE(errorShown());
}

TEST_F(ProgressLine, AStoppedSearchSaysSoAndAFinishedOneIsNotStopped)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        { 0, "No items found \u2014 stopped" },
        { 1, "1 item found \u2014 stopped" },
        { 1234, "1,234 items found \u2014 stopped" },
    };
    for (const auto& [count, stopped] : cases) {
        SCOPED_TRACE(count);
        line.showSearchesBegin();
        line.showTotalResultsFound(count);
        // The stop has to come before the completion to be noted; the completion then keeps the
        // note and only ends the search.
        line.showSearchStopped();
        // The end the window reports for the stopped search comes after.
        line.showSearchesCompleted();
        EXPECT_EQ(text(), QString::fromUtf8(stopped));
    }

    line.showSearchesBegin();
    line.showTotalResultsFound(3);
    line.showSearchesCompleted();
    // Here the order is reversed: the search had already finished, so a stop changes nothing.
    line.showSearchStopped();
    EXPECT_EQ(text(), QStringLiteral("3 items found"));
}

TEST_F(ProgressLine, TheCountFollowsRemovedRowsButAMessageStays)
{
    line.showSearchesBegin();
    line.showTotalResultsFound(3);
    // Removed rows are remembered apart from the total: 3 found less 1 removed shows 2.
    line.resultsRemoved(1);
    EXPECT_EQ(text(), QStringLiteral("2 items found. Searching..."));
    // Later totals of the search still count the removed rows.
    line.showTotalResultsFound(4);
    // The total of 4 still includes the row removed earlier, so 4 - 1 = 3 is shown. The two
    // removals below then lead to 1 and 0.
    line.showSearchesCompleted();
    EXPECT_EQ(text(), QStringLiteral("3 items found"));
    line.resultsRemoved(2);
    EXPECT_EQ(text(), QStringLiteral("1 item found"));
    line.resultsRemoved(1);
    EXPECT_EQ(text(), QStringLiteral("No items found"));

    line.showSearchesBegin();
    line.showTotalResultsFound(2);
    // The four rows removed during the previous search no longer count, or 2 found would show less
    // than 2.
    EXPECT_EQ(text(), QStringLiteral("2 items found. Searching...")) << "a new search counts anew";
    line.searchErrorOccured(EIO, "/x");
    line.resultsRemoved(1);
    EXPECT_EQ(
        text(), QStringLiteral("1 item found \u2014 1 folder could not be read. Searching..."));
    line.showSearchesCompleted();
    EXPECT_EQ(text(), QStringLiteral("1 item found \u2014 1 folder could not be read"));
    line.searchInvalidQuery();
    // The removal would change a count, but an invalid query shows none, so the text must not be
    // rebuilt.
    line.resultsRemoved(1);
    EXPECT_EQ(text(), QStringLiteral("Invalid Query Text")) << "a message stays";
}

TEST_F(ProgressLine, SaysHowManyItemsTheSwitchWouldShow)
{
    struct Case {
        std::int64_t found;
        ItemsNotShown notShown;
        const char* finished;
    };
    // Only the kinds that are not zero are named, joined by "and" when both occur; with neither,
    // the note is left out altogether.
    const Case cases[] = {
        { 0, { .inSystemFolders = 14 }, "No items found \u2014 14 in system folders not shown" },
        { 0, { .invisible = 1 }, "No items found \u2014 1 invisible item not shown" },
        { 2, { .inSystemFolders = 1200, .invisible = 3 },
            "2 items found \u2014 1,200 in system folders and 3 invisible items not shown" },
        { 1, {}, "1 item found" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finished);
        line.showSearchesBegin();
        // The hidden items are reported before the total here, yet the text still puts the items
        // found first.
        line.showItemsNotShown(c.notShown);
        line.showTotalResultsFound(c.found);
        EXPECT_EQ(text(), QString::fromUtf8(c.finished) + QStringLiteral(". Searching..."));
        line.showSearchesCompleted();
        EXPECT_EQ(text(), QString::fromUtf8(c.finished));
        // The tool tip names the switch that shows them.
        EXPECT_EQ(line.progressText->toolTip().contains(
                      QStringLiteral("Search System Folders and Invisible Items")),
            c.notShown.total() > 0);
    }

    // The next search starts without them.
    line.showSearchesBegin();
    // No total and no hidden items were reported for this search, so both the note and the tool
    // tip must have gone with the start.
    line.showSearchesCompleted();
    EXPECT_EQ(text(), QStringLiteral("No items found"));
    EXPECT_TRUE(line.progressText->toolTip().isEmpty());
}
