#include "DiskCatalogFixture.h"
#include "Dragnet/core/RememberedFolders.h"

#include <algorithm>
#include <gtest/gtest.h>

using trawler::ContentSource;
using trawler::PathAndSource;

namespace {

class DiskCatalogFeedingTest : public testsupport::DiskCatalogFixture {
protected:
    // Lets the debounce run out (on the fake main queue) and the pass it queues finish.
    void advance(double seconds)
    {
        drain();
        mainQueue->advance(seconds);
        drain();
    }
    std::vector<PathAndSource> queued()
    {
        std::vector<PathAndSource> paths;
        onQueue([&] { paths = Peer::pathsToCatalog(*engine); });
        return paths;
    }
    int listingsOf(const std::string& path) const
    {
        const auto listed = lister->listedPaths();
        return static_cast<int>(std::count(listed.begin(), listed.end(), path));
    }
    // One record per folder, each holding one entry named "f": all of the same size when the
    // folder paths are of the same length.
    void addFolders(const std::vector<std::string>& folders)
    {
        for (const auto& folder : folders)
            lister->addFolder(folder, { "f" });
    }
    void listNow(const std::string& path, ContentSource source)
    {
        onQueue([&] { engine->addFolderItemToCatalog(path, source); });
    }
};

TEST_F(DiskCatalogFeedingTest, RootAndHiddenFoldersAreNotQueuedButAPassStillRuns)
{
    engine->addPathsToCatalog({ "/", "/Users/me/.config", "/usr/share" }, ContentSource::fsevents);
    drain();
    EXPECT_TRUE(queued().empty());
    advance(0.99);
    EXPECT_EQ(listingsOf("/Users/me/Desktop"), 0);
    advance(0.01);
    // The pass: purge, then the Desktop and the remembered folders.
    EXPECT_EQ(listingsOf("/Users/me/Desktop"), 1);
}

TEST_F(DiskCatalogFeedingTest, ABurstOfRequestsGivesOnePassOneSecondAfterTheLast)
{
    engine->addPathsToCatalog({ "/Users/me/A" }, ContentSource::fsevents);
    advance(0.5);
    engine->addPathsToCatalog({ "/Users/me/B" }, ContentSource::finder);
    advance(0.5);
    engine->addPathsToCatalog({}, ContentSource::fsevents);
    advance(0.99);
    EXPECT_EQ(listingsOf("/Users/me/Desktop"), 0);
    advance(0.01);
    EXPECT_EQ(listingsOf("/Users/me/Desktop"), 1);
    EXPECT_EQ(listingsOf("/Users/me/A"), 1);
    EXPECT_EQ(listingsOf("/Users/me/B"), 1);
    advance(5);
    EXPECT_EQ(listingsOf("/Users/me/Desktop"), 1);
    EXPECT_TRUE(queued().empty());
}

TEST_F(DiskCatalogFeedingTest, AFolderQueuedTwiceWaitsOnceUnderItsFirstSource)
{
    addFolders({ "/Users/me/Shown" });
    engine->addPathsToCatalog({ "/Users/me/Shown" }, ContentSource::finder);
    engine->addPathsToCatalog({ "/Users/me/Shown" }, ContentSource::fsevents);
    drain();
    const auto waiting = queued();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].source, ContentSource::finder);

    // File-manager folders are listed outside the budgets.
    Peer::budgets(*engine).passTime = 0;
    Peer::budgets(*engine).passSize = -1;
    advance(1.0);
    ASSERT_TRUE(record("/Users/me/Shown"));
    EXPECT_EQ(record("/Users/me/Shown")->source, ContentSource::finder);
}

TEST_F(DiskCatalogFeedingTest, TheTimeBudgetListsTheNewestEventFoldersAndDropsTheRest)
{
    std::vector<std::string> folders;
    for (int index = 0; index < 1000; ++index)
        folders.push_back("/Users/me/e" + std::to_string(1000 + index));
    engine->addPathsToCatalog(folders, ContentSource::fsevents);
    drain();
    // 1/32 s per folder: the 5 s run out after exactly 160 listings.
    lister->advanceClockPerListing(clock, 1.0 / 32);
    lister->clearListedPaths();
    advance(1.0);
    auto listed = lister->listedPaths();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), "/Users/me/Desktop");
    listed.erase(listed.begin());
    ASSERT_EQ(listed.size(), 160u);
    EXPECT_EQ(listed.front(), "/Users/me/e1999");
    EXPECT_EQ(listed.back(), "/Users/me/e1840");
    EXPECT_TRUE(queued().empty());

    // Dropped folders are not tried again.
    lister->clearListedPaths();
    engine->catalogRecentPaths();
    drain();
    EXPECT_EQ(lister->listedPaths(), std::vector<std::string> { "/Users/me/Desktop" });
}

TEST_F(DiskCatalogFeedingTest, TheSizeBudgetStopsOnlyAboveItsLimit)
{
    addFolders({ "/Users/me/A", "/Users/me/B", "/Users/me/C" });
    listNow("/Users/me/A", ContentSource::finder);
    std::int64_t size = 0;
    onQueue([&] { size = engine->contentSize(); });
    ASSERT_GT(size, 0);

    // Exactly at the limit: the next folder is still listed, and then the estimate is above it.
    Peer::budgets(*engine).passSize = size;
    engine->addPathsToCatalog({ "/Users/me/B", "/Users/me/C" }, ContentSource::fsevents);
    advance(1.0);
    EXPECT_TRUE(record("/Users/me/C"));
    EXPECT_FALSE(record("/Users/me/B"));

    // One byte below: nothing.
    onQueue([&] { Peer::budgets(*engine).passSize = engine->contentSize() - 1; });
    engine->addPathsToCatalog({ "/Users/me/B" }, ContentSource::fsevents);
    advance(1.0);
    EXPECT_FALSE(record("/Users/me/B"));
}

TEST_F(DiskCatalogFeedingTest, ThePurgeKeepsTheNewestRecordsWithinItsLimit)
{
    addFolders({ "/Users/me/A", "/Users/me/B", "/Users/me/C", "/Users/me/D", "/Users/me/E" });
    for (const char* folder :
        { "/Users/me/A", "/Users/me/B", "/Users/me/C", "/Users/me/D", "/Users/me/E" })
        listNow(folder, ContentSource::search);
    const std::int64_t each = record("/Users/me/A")->size();
    ASSERT_EQ(record("/Users/me/E")->size(), each);

    // C, D and E make exactly the limit; B is the record that passes it.
    Peer::budgets(*engine).purgeSize = 3 * each;
    onQueue([&] { engine->purge(); });
    EXPECT_EQ(cataloguedFolders(),
        (std::vector<std::string> { "/Users/me/C", "/Users/me/D", "/Users/me/E" }));
    std::int64_t size = 0;
    onQueue([&] { size = engine->contentSize(); });
    EXPECT_LE(size, Peer::budgets(*engine).purgeSize);
}

TEST_F(DiskCatalogFeedingTest, ThePurgeNeverDropsFileManagerFoldersAndPutsThemLast)
{
    addFolders({ "/Users/me/A", "/Users/me/F", "/Users/me/B", "/Users/me/G" });
    listNow("/Users/me/A", ContentSource::search);
    listNow("/Users/me/F", ContentSource::finder);
    listNow("/Users/me/B", ContentSource::fsevents);
    listNow("/Users/me/G", ContentSource::finder);

    // Within the limit: nothing goes, file-manager records move behind the others.
    onQueue([&] { engine->purge(); });
    EXPECT_EQ(cataloguedFolders(),
        (std::vector<std::string> { "/Users/me/A", "/Users/me/B", "/Users/me/F", "/Users/me/G" }));

    // A limit that nothing fits into: every other record goes, file-manager records stay.
    Peer::budgets(*engine).purgeSize = 0;
    onQueue([&] { engine->purge(); });
    EXPECT_EQ(cataloguedFolders(), (std::vector<std::string> { "/Users/me/F", "/Users/me/G" }));

    // Also through a whole pass.
    engine->catalogRecentPaths();
    drain();
    EXPECT_EQ(cataloguedFolders(), (std::vector<std::string> { "/Users/me/F", "/Users/me/G" }));
}

TEST_F(DiskCatalogFeedingTest, ASearchResultPassListsTheNewestFoldersAndEmptiesTheList)
{
    addFolders({ "/Users/me/p1", "/Users/me/p2", "/Users/me/p3" });
    onQueue([&] {
        Peer::pathsFromSearchResults(*engine) = { "/Users/me/p1", "/Users/me/p2", "/Users/me/p3" };
    });
    lister->advanceClockPerListing(clock, 2.5);
    engine->catalogSearchResultPaths();
    drain();
    EXPECT_EQ(lister->listedPaths(), (std::vector<std::string> { "/Users/me/p3", "/Users/me/p2" }));
    EXPECT_EQ(record("/Users/me/p3")->source, ContentSource::search);
    std::vector<std::string> left;
    onQueue([&] { left = Peer::pathsFromSearchResults(*engine); });
    EXPECT_TRUE(left.empty());
}

TEST_F(DiskCatalogFeedingTest, EveryPassListsTheDesktopAndTheRememberedFolders)
{
    trawler::RememberedFolders::add(QStringLiteral("/Users/me/Projects"));
    trawler::RememberedFolders::add(QStringLiteral("/Users/me/Desktop"));
    addFolders({ "/Users/me/Projects", "/Users/me/Desktop" });
    engine->catalogRecentPaths();
    engine->catalogRecentPaths();
    drain();
    // The Desktop first, then the remembered folders (the Desktop again among them).
    EXPECT_EQ(lister->listedPaths(),
        (std::vector<std::string> { "/Users/me/Desktop", "/Users/me/Desktop", "/Users/me/Projects",
            "/Users/me/Desktop", "/Users/me/Desktop", "/Users/me/Projects" }));
    EXPECT_EQ(record("/Users/me/Projects")->source, ContentSource::remembered);
    EXPECT_EQ(cataloguedFolders().size(), 2u);
}

} // namespace
