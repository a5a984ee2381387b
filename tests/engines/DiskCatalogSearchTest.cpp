/*
 * Checks searches over the disk catalog, from the stored records to the reports a delegate
 * receives. Folders are listed first; then DiskCatalogDataSource runs a query against the engine,
 * which matches the stored names and paths, checks that the hits still exist and hands them back
 * for a last filter. The helper search() goes through the data source, while searchFor() asks the
 * engine alone on its queue, so a test can tell the two stages apart. The final fixture uses real
 * files.
 */
#include "DiskCatalogFixture.h"
#include "Dragnet/engines/DiskCatalogDataSource.h"
#include "Dragnet/language/QueryContainer.h"
#include "RecordingSearchDelegate.h"
#include "TempTree.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using testsupport::RecordingSearchDelegate;
using trawler::ContentSource;
using trawler::DiskCatalogDataSource;
using trawler::QueryContainer;
using trawler::SearchResult;

namespace {

class DiskCatalogSearchTest : public testsupport::DiskCatalogFixture {
protected:
    // An empty word leaves both word fields unset, which makes a query without a name word. A
    // location limits the search to that one folder tree.
    static trawler::QueryContainerPtr query(
        const QString& word, std::optional<std::string> location = std::nullopt)
    {
        auto made = std::make_shared<QueryContainer>();
        if (!word.isEmpty()) {
            made->querySearchArguments.word = word;
            made->searchWordStrings = { word };
        }
        if (location)
            made->whereLocation = trawler::SearchLocation(
                trawler::SearchLocationType::singleLocation(*location), { *location });
        return made;
    }
    void list(const std::string& path, ContentSource source)
    {
        onQueue([&] { engine->addFolderItemToCatalog(path, source); });
    }
    std::shared_ptr<RecordingSearchDelegate> search(const trawler::QueryContainerPtr& query)
    {
        auto delegate = RecordingSearchDelegate::make();
        source->search(query, delegate);
        // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
        // returns one. After a timeout the test goes on with what the delegate has.
        EXPECT_TRUE(delegate->waitForFinished());
        return delegate;
    }
    std::vector<std::string> foundPaths(const trawler::QueryContainerPtr& query)
    {
        std::vector<std::string> paths;
        for (const auto& result : search(query)->allResults())
            paths.push_back(result.path);
        // Sorted so that expectations do not depend on the order of the records; tests of the
        // order use searchFor().
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    std::vector<SearchResult> searchFor(const trawler::QueryContainerPtr& query)
    {
        std::vector<SearchResult> results;
        // The word is dereferenced unchecked, so the query must have been made with a non-empty
        // one.
        onQueue([&] { results = engine->searchFor(*query->querySearchArguments.word, *query); });
        return results;
    }

    // Built after the base class, when the engine exists. It is tied to that engine, so a fixture
    // that replaces the engine must make a new source as well.
    std::shared_ptr<DiskCatalogDataSource> source = std::make_shared<DiskCatalogDataSource>(engine);
};

TEST_F(DiskCatalogSearchTest, AQueryWithoutANameWordOnlyFinishes)
{
    lister->addFolder("/Users/me/Docs", { "report.txt" });
    list("/Users/me/Docs", ContentSource::search);
    // Held in a variable because the finished report must carry this very query object.
    const auto asked = query(QString());
    const auto delegate = search(asked);
    // Finishing comes without an empty batch before it.
    EXPECT_EQ(delegate->batchCount(), 0u);
    ASSERT_EQ(delegate->finishedCount(source.get()), 1);
    EXPECT_EQ(delegate->reportsOfKind(RecordingSearchDelegate::Kind::finished)[0].query, asked);
    EXPECT_FALSE(source->searchNeverEnds());
    EXPECT_EQ(source->debugDescription(), "DiskCatalogDataSource");
}

TEST_F(DiskCatalogSearchTest, TheWordMatchesLowerCasedNamesAndFolderPaths)
{
    lister->addFolder("/Users/me/Docs", { "Report.txt", "other.txt", "Sub/" }, 321);
    lister->addFolder("/Users/me/Recipes", { "soup.txt" });
    list("/Users/me/Docs", ContentSource::search);
    list("/Users/me/Recipes", ContentSource::search);

    // "re" is found in the name Report.txt, and for soup.txt only in its folder Recipes; other.txt
    // and Sub have it in neither.
    EXPECT_EQ(foundPaths(query("re")),
        (std::vector<std::string> { "/Users/me/Docs/Report.txt", "/Users/me/Recipes/soup.txt" }));
    // A word across the folder and the name.
    EXPECT_EQ(foundPaths(query("s/rep")), std::vector<std::string> { "/Users/me/Docs/Report.txt" });
    EXPECT_TRUE(foundPaths(query("nothing")).empty());

    // Letters after other scripts are lower-cased too, and so are those of other scripts.
    lister->addFolder("/Users/me/Данные", { "Über REPORT.txt" });
    list("/Users/me/Данные", ContentSource::search);
    EXPECT_EQ(foundPaths(query("данные/über rep")),
        std::vector<std::string> { "/Users/me/Данные/Über REPORT.txt" });

    const auto results = search(query("report.txt"))->allResults();
    // Both Docs and the Cyrillic folder hold a match. The Docs one comes first, as its folder was
    // listed first.
    ASSERT_EQ(results.size(), 2u);
    const SearchResult& found = results[0];
    EXPECT_EQ(found.path, "/Users/me/Docs/Report.txt");
    EXPECT_EQ(found.diskKey, std::optional<std::string>(""));
    EXPECT_EQ(found.isDirectory, std::optional<bool>(false));
    EXPECT_EQ(found.size, 321u);
    // The three dates differ, so a swapped pair would be noticed.
    EXPECT_EQ(found.creationDate, 1000);
    EXPECT_EQ(found.modDate, 2000);
    EXPECT_EQ(found.lastAccessDate, 3000);
    EXPECT_FALSE(found.maybeStale);

    const auto folders = search(query("sub"))->allResults();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].isDirectory, std::optional<bool>(true));
}

TEST_F(DiskCatalogSearchTest, ARecordOutsideTheLocationGivesNothingEvenWhereItReachesIn)
{
    lister->addFolder("/Users/me", { "Docs/", "report-home.txt" });
    lister->addFolder("/Users/me/Docs", { "report.txt", "Inner/" });
    lister->addFolder("/Users/me/Docs/Inner", { "report-inner.txt" });
    list("/Users/me", ContentSource::finder); // also holds Docs/report.txt
    list("/Users/me/Docs/Inner", ContentSource::search);

    // The record of "/Users/me" holds Docs/report.txt, which lies inside the location, but the
    // record's own folder lies outside and so the whole record is skipped. "/Users/me/Docs" was
    // never listed itself.
    EXPECT_EQ(foundPaths(query("report", "/Users/me/Docs")),
        std::vector<std::string> { "/Users/me/Docs/Inner/report-inner.txt" });
    // Without a location the hits are report-home.txt, Docs/report.txt and
    // Docs/Inner/report-inner.txt.
    EXPECT_EQ(foundPaths(query("report")).size(), 3u);
}

TEST_F(DiskCatalogSearchTest, AnEntryThatIsGoneIsNotReported)
{
    lister->addFolder("/Users/me/Docs", { "report.txt", "report-old.txt" });
    list("/Users/me/Docs", ContentSource::search);
    // Removed after the listing, so the record still names it and only the check at search time
    // can drop it.
    lister->removeItem("/Users/me/Docs/report-old.txt");
    EXPECT_EQ(
        foundPaths(query("report")), std::vector<std::string> { "/Users/me/Docs/report.txt" });
}

TEST_F(DiskCatalogSearchTest, ManyHitsAreCheckedInParallelAndKeepTheirOrder)
{
    // Enough hits for the existence checks to be shared out over helper threads.
    std::vector<std::string> names;
    // Numbering from 10000 gives the names one width.
    for (int index = 0; index < 3000; ++index)
        names.push_back("report-" + std::to_string(10000 + index));
    lister->addFolder("/Users/me/Many", names);
    list("/Users/me/Many", ContentSource::search);
    std::vector<std::string> expected;
    for (int index = 0; index < 3000; ++index) {
        const std::string path = "/Users/me/Many/" + names[static_cast<std::size_t>(index)];
        // Takes out entries 3, 10, 17 and so on up to 2999, 429 in all. Gaps spread over the whole
        // range would expose results that are joined in the wrong order or matched to the wrong
        // entry.
        if (index % 7 == 3)
            lister->removeItem(path);
        else
            expected.push_back(path);
    }
    std::vector<std::string> paths;
    for (const auto& result : searchFor(query("report")))
        paths.push_back(result.path);
    // Compared unsorted on purpose: the 2571 remaining hits must come back in listing order.
    EXPECT_EQ(paths, expected);
}

TEST_F(DiskCatalogSearchTest, EntriesKeptByIdAreFoundWhereTheyAreNow)
{
    fileSystem->addVolume("/Volumes/Mac", { "Mac", "apfs" });
    lister->addFolder("/Volumes/Mac/F", { "Report.txt", "Reports/", "gone report" });
    lister->addFolder("/Volumes/Mac/G", { "Report.txt", "renamed report" });
    list("/Volumes/Mac/F", ContentSource::search);
    list("/Volumes/Mac/G", ContentSource::search);
    // Makes sure that the entries really are kept by id; if they were kept whole, the rest would
    // not test the lookup.
    ASSERT_FALSE(record("/Volumes/Mac/F")->fileSystemItems.empty());

    lister->removeItem("/Volumes/Mac/F/gone report");
    // The record still says "renamed report", so the word matches there, while the id now leads to
    // "summary".
    lister->moveItem("/Volumes/Mac/G/renamed report", "/Volumes/Mac/G/summary");

    // The id leads to the item's new name; the word filter of the search then drops it.
    std::vector<std::string> byId;
    for (const auto& result : searchFor(query("report")))
        byId.push_back(result.path);
    std::sort(byId.begin(), byId.end());
    EXPECT_EQ(byId,
        (std::vector<std::string> { "/Volumes/Mac/F/Report.txt", "/Volumes/Mac/F/Reports",
            "/Volumes/Mac/G/Report.txt", "/Volumes/Mac/G/summary" }));

    // The same query through the data source: "summary" no longer contains the word and is
    // dropped, which leaves three of the four hits.
    const auto results = search(query("report"))->allResults();
    std::vector<std::string> paths;
    for (const auto& result : results) {
        paths.push_back(result.path);
        EXPECT_EQ(result.diskKey, std::optional<std::string>(""));
        EXPECT_EQ(result.isDirectory, std::optional<bool>(result.path.ends_with("Reports")));
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths,
        (std::vector<std::string> {
            "/Volumes/Mac/F/Report.txt", "/Volumes/Mac/F/Reports", "/Volumes/Mac/G/Report.txt" }));

    // A volume that cannot be read: its id-kept entries are passed over.
    lister->failVolume("/");
    EXPECT_TRUE(foundPaths(query("report")).empty());
}

TEST_F(DiskCatalogSearchTest, WaitingFoldersOfEarlierResultsAreListedBeforeTheSearch)
{
    lister->addFolder("/Users/me/Proj", { "notes.txt", "sub/" });
    SearchResult earlier;
    // The folder two levels above this path is "/Users/me/Proj", which goes on the waiting list.
    earlier.path = "/Users/me/Proj/sub/x.txt";
    engine->addSearchResults({ earlier });
    // No pass is started and the clock is not moved, so notes.txt can be found only because the
    // search lists the waiting folders itself.
    EXPECT_EQ(foundPaths(query("notes")), std::vector<std::string> { "/Users/me/Proj/notes.txt" });
    EXPECT_EQ(record("/Users/me/Proj")->source, ContentSource::search);
}

TEST_F(DiskCatalogSearchTest, SearchesAndFeedingFromManyThreadsEachFinishOnce)
{
    for (int folder = 0; folder < 20; ++folder)
        lister->addFolder("/Users/me/d" + std::to_string(100 + folder), { "report.txt", "x/" });
    // Both vectors have their full size before the threads start, so each thread uses its own
    // elements while no storage moves.
    std::vector<std::shared_ptr<RecordingSearchDelegate>> delegates(8);
    std::vector<std::shared_ptr<DiskCatalogDataSource>> sources(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < delegates.size(); ++index) {
        delegates[index] = RecordingSearchDelegate::make();
        sources[index] = std::make_shared<DiskCatalogDataSource>(engine);
        threads.emplace_back([&, index] {
            for (int folder = 0; folder < 20; ++folder) {
                SearchResult result;
                // "/Users/me/d100/x/y" has 5 components, so "/Users/me/d100" waits. The
                // equal-width numbers keep one folder from being a text prefix of another.
                result.path = "/Users/me/d" + std::to_string(100 + folder) + "/x/y";
                engine->addSearchResults({ result });
            }
            // Adds a request of the event kind, so both ways of feeding run alongside the
            // searches.
            engine->addPathsToCatalog({ "/Users/me/d100" }, ContentSource::fsevents);
            sources[index]->search(query("report"), delegates[index]);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (std::size_t index = 0; index < delegates.size(); ++index) {
        ASSERT_TRUE(delegates[index]->waitForFinished());
        // Lets work still on the queue finish, so a second finish or a late batch would be counted
        // below.
        drain();
        EXPECT_EQ(delegates[index]->finishedCount(sources[index].get()), 1);
        // The 20 hits arrive in one batch, followed by the finish.
        EXPECT_EQ(delegates[index]->batchCount(), 1u);
        EXPECT_EQ(delegates[index]->batchesAfterFinished(), 0);
        for (const auto& report : delegates[index]->reports())
            EXPECT_NE(report.thread, std::this_thread::get_id());
    }
    // Each search ran after its own folders were queued, so each sees them all.
    for (const auto& delegate : delegates)
        EXPECT_EQ(delegate->allResults().size(), 20u);
}

// The real file system, through the system lister.
class DiskCatalogRealSearchTest : public DiskCatalogSearchTest {
protected:
    DiskCatalogRealSearchTest()
    {
        engine = std::make_shared<trawler::DiskCatalogDataEngine>(nullptr, journal, windows);
        // The source made by the base class still points to the fake engine, so it is replaced
        // after the engine, in this order.
        source = std::make_shared<DiskCatalogDataSource>(engine);
    }
};

TEST_F(DiskCatalogRealSearchTest, OnlyWhatStillExistsIsReported)
{
    testsupport::TempTree tree({ "F/", "F/Report.txt=abc", "F/report-old.txt", "F/sub/" });
    const std::string folder = tree.path("F");
    list(folder, ContentSource::search);
    // Deleted on disk behind the catalog's back; its record still lists the file.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(tree.path("F/report-old.txt"))));
    const auto results = search(query("report"))->allResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].path, folder + "/Report.txt");
    // The tree wrote "abc" into the file, hence 3 bytes. The modification time is a real one, so
    // the next check asks only that it is set.
    EXPECT_EQ(results[0].size, 3u);
    EXPECT_GT(results[0].modDate, 0);
}

} // namespace
