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
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The three reports of a search change the line on a later turn of the event loop.
    void runQueued() { QCoreApplication::sendPostedEvents(); }
    QString text() const { return line.progressText->text(); }
    bool errorShown() const { return !line.errorImage->isHidden(); }

    ProgressVC line;
};

QString reason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

} // namespace

TEST_F(ProgressLine, StartsEmptyAndChangesOnlyOnALaterTurn)
{
    EXPECT_EQ(text(), QString());
    line.searchesWillBeginNotification();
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
    const Case cases[] = {
        { 0, "No items found. Searching...", "No items found" },
        { 1, "1 item found. Searching...", "1 item found" },
        { 2, "2 items found. Searching...", "2 items found" },
        { 1000, "1,000 items found. Searching...", "1,000 items found" },
        { 1234567, "1,234,567 items found. Searching...", "1,234,567 items found" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        line.searchesWillBeginNotification();
        line.searchManagerTotalResultsFound(c.count);
        runQueued();
        EXPECT_EQ(text(), QString::fromLatin1(c.searching));
        line.searchesSearchesHaveCompletedNotification();
        runQueued();
        EXPECT_EQ(text(), QString::fromLatin1(c.finished));
    }
}

TEST_F(ProgressLine, ErrorsAreCountedWithoutGroupingAndShowTheLastOne)
{
    line.searchesWillBeginNotification();
    runQueued();
    for (int i = 0; i < 999; ++i)
        line.searchErrorOccured(EIO, "/home/anna/x");
    line.searchErrorOccured(EACCES, "/home/anna/Private");
    EXPECT_TRUE(errorShown());
    EXPECT_EQ(text(),
        QStringLiteral("1000 error(s). Last Error:  ") + reason(EACCES)
            + QStringLiteral(" on /home/anna/Private. Search results will be incomplete. "
                             "Searching..."));

    // The next count replaces the text; the sign stays until the search ends.
    line.searchManagerTotalResultsFound(3);
    runQueued();
    EXPECT_EQ(text(), QStringLiteral("3 items found. Searching..."));
    EXPECT_TRUE(errorShown());
    line.searchesSearchesHaveCompletedNotification();
    runQueued();
    EXPECT_FALSE(errorShown());
}

TEST_F(ProgressLine, PathsOnMountedVolumesAreShownWithoutTheMountFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/mnt/Disk/a", "Disk/a" },
        { "/mnt", "/mnt" },
        { "/home/anna/a", "/home/anna/a" },
    };
    for (const auto& [path, shown] : cases) {
        line.searchErrorOccured(ENOENT, path);
        EXPECT_TRUE(text().contains(QStringLiteral(" on ") + QString::fromLatin1(shown)
            + QStringLiteral(". Search results")))
            << text().toStdString();
    }
}

TEST_F(ProgressLine, AnInvalidQueryCountsAsAnError)
{
    line.searchesWillBeginNotification();
    runQueued();
    line.searchInvalidQuery();
    EXPECT_EQ(text(), QStringLiteral("Invalid Query Text"));
    EXPECT_TRUE(errorShown());
    line.searchErrorOccured(EIO, "/x");
    EXPECT_TRUE(text().startsWith(QStringLiteral("2 error(s). Last Error:  ")))
        << text().toStdString();
}

TEST_F(ProgressLine, ANewSearchStartsAgainFromNothing)
{
    line.searchesWillBeginNotification();
    runQueued();
    line.searchErrorOccured(EIO, "/x");
    line.searchInvalidQuery();
    line.searchesWillBeginNotification();
    runQueued();
    EXPECT_EQ(text(), QStringLiteral("Searching..."));
    EXPECT_FALSE(errorShown());
    line.searchErrorOccured(EIO, "/x");
    EXPECT_TRUE(text().startsWith(QStringLiteral("1 error(s)."))) << text().toStdString();
}

TEST_F(ProgressLine, AnErrorBeforeTheQueuedStartIsClearedByIt)
{
    line.searchesWillBeginNotification();
    line.searchErrorOccured(EIO, "/x");
    runQueued();
    EXPECT_EQ(text(), QStringLiteral("Searching..."));
    line.searchErrorOccured(EIO, "/x");
    EXPECT_TRUE(text().startsWith(QStringLiteral("1 error(s)."))) << text().toStdString();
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
        line.searchesWillBeginNotification();
        line.searchManagerTotalResultsFound(count);
        line.searchWasStopped();
        // The end the window reports for the stopped search comes after.
        line.searchesSearchesHaveCompletedNotification();
        runQueued();
        EXPECT_EQ(text(), QString::fromUtf8(stopped));
    }

    line.searchesWillBeginNotification();
    line.searchManagerTotalResultsFound(3);
    line.searchesSearchesHaveCompletedNotification();
    runQueued();
    line.searchWasStopped();
    runQueued();
    EXPECT_EQ(text(), QStringLiteral("3 items found"));
}

TEST_F(ProgressLine, TheCountFollowsRemovedRowsButAMessageStays)
{
    line.searchesWillBeginNotification();
    line.searchManagerTotalResultsFound(3);
    runQueued();
    line.resultsRemoved(1);
    EXPECT_EQ(text(), QStringLiteral("2 items found. Searching..."));
    // Later totals of the search still count the removed rows.
    line.searchManagerTotalResultsFound(4);
    line.searchesSearchesHaveCompletedNotification();
    runQueued();
    EXPECT_EQ(text(), QStringLiteral("3 items found"));
    line.resultsRemoved(2);
    EXPECT_EQ(text(), QStringLiteral("1 item found"));
    line.resultsRemoved(1);
    EXPECT_EQ(text(), QStringLiteral("No items found"));

    line.searchesWillBeginNotification();
    line.searchManagerTotalResultsFound(2);
    runQueued();
    EXPECT_EQ(text(), QStringLiteral("2 items found. Searching...")) << "a new search counts anew";
    line.searchErrorOccured(EIO, "/x");
    const QString error = text();
    line.resultsRemoved(1);
    EXPECT_EQ(text(), error);
    line.searchesSearchesHaveCompletedNotification();
    runQueued();
    EXPECT_EQ(text(), QStringLiteral("1 item found"));
}

TEST_F(ProgressLine, SaysHowManyItemsTheSwitchWouldShow)
{
    struct Case {
        std::int64_t found;
        ItemsNotShown notShown;
        const char* finished;
    };
    const Case cases[] = {
        { 0, { .inSystemFolders = 14 }, "No items found \u2014 14 in system folders not shown" },
        { 0, { .invisible = 1 }, "No items found \u2014 1 invisible item not shown" },
        { 2, { .inSystemFolders = 1200, .invisible = 3 },
            "2 items found \u2014 1,200 in system folders and 3 invisible items not shown" },
        { 1, {}, "1 item found" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finished);
        line.searchesWillBeginNotification();
        line.searchManagerItemsNotShown(c.notShown);
        line.searchManagerTotalResultsFound(c.found);
        runQueued();
        EXPECT_EQ(text(), QString::fromUtf8(c.finished) + QStringLiteral(". Searching..."));
        line.searchesSearchesHaveCompletedNotification();
        runQueued();
        EXPECT_EQ(text(), QString::fromUtf8(c.finished));
        // The tool tip names the switch that shows them.
        EXPECT_EQ(line.progressText->toolTip().contains(
                      QStringLiteral("Search System Folders and Invisible Items")),
            c.notShown.total() > 0);
    }

    // The next search starts without them.
    line.searchesWillBeginNotification();
    line.searchesSearchesHaveCompletedNotification();
    runQueued();
    EXPECT_EQ(text(), QStringLiteral("No items found"));
    EXPECT_TRUE(line.progressText->toolTip().isEmpty());
}
