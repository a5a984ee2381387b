/*
 * Checks how folders get into the disk catalog: which folder a search result puts on the waiting
 * list, how that list stays free of overlaps, and what a listing stores. Engine state is touched
 * on the catalog queue through onQueue(), so the helpers copy values out or in there. Fake
 * listings go through addFolderItemToCatalog() and come back as records, whose entries are kept
 * either by id in fileSystemItems or whole in fsAttrs, depending on the volume. A last fixture
 * repeats the listing against real files.
 */
#include "DiskCatalogFixture.h"
#include "Dragnet/engines/DiskCatalogLister.h"
#include "FakeVolumeLayout.h"
#include "TempTree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using trawler::ContentSource;

namespace {

class DiskCatalogListingTest : public testsupport::DiskCatalogFixture {
protected:
    // The fake volume layout lets a test declare volumes and packages; without a declared volume,
    // paths belong to the disk "/".
    DiskCatalogListingTest()
        : DiskCatalogFixture(std::make_shared<testsupport::FakeVolumeLayout>())
    {
    }

    // False means that a waiting folder already begins the new one, which is then not added.
    // Asking for a folder that is itself waiting still answers true. The captured answer is valid
    // only because onQueue() returns after the closure has run.
    bool addResultPath(const std::string& path)
    {
        bool answer = false;
        onQueue([&] { answer = engine->addSearchResultPathToCatalog(path); });
        return answer;
    }
    std::vector<std::string> waiting()
    {
        std::vector<std::string> paths;
        onQueue([&] { paths = Peer::pathsFromSearchResults(*engine); });
        return paths;
    }
    void setWaiting(std::vector<std::string> paths)
    {
        onQueue([&] { Peer::pathsFromSearchResults(*engine) = std::move(paths); });
    }
    void list(const std::string& path, ContentSource source)
    {
        onQueue([&] { engine->addFolderItemToCatalog(path, source); });
    }
    static std::vector<std::string> namesOf(const trawler::DiskCatalogContentSet& set)
    {
        std::vector<std::string> names;
        for (std::size_t index = 0; index < set.fsAttrs.size(); ++index)
            names.emplace_back(set.fsAttrs.name(index));
        return names;
    }
};

TEST_F(DiskCatalogListingTest, TheFolderTwoLevelsAboveAResultWaits)
{
    // The depth is the number of path components less two: "/Users/me/Documents/report.txt" has 4,
    // which leaves "/Users/me", and "/Applications/Calculator.app" has 2, which leaves "/". By
    // that count "/Volumes/Backup" would give "/" as well, so the mount folder is a case of its
    // own.
    const struct {
        const char* resultPath;
        const char* folder;
    } cases[] = {
        { "/Users/me/Documents/report.txt", "/Users/me" }, { "/Applications/Calculator.app", "/" },
        { "/Volumes/Backup/a.txt", "/Volumes" }, // depth 3 - 2
        { "/Volumes/Backup", "/Volumes" }, // a mount folder: its parent alone
        { "/", "/" }, { "/Volumes/", "/" }, // depth below zero counts as zero
        { "/Users/me/Documents/sub/", "/Users/me" }, // a trailing slash names the same item
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.resultPath);
        // Cleared for each case, because a "/" left waiting by one case would refuse the folders
        // of the next.
        setWaiting({});
        EXPECT_TRUE(addResultPath(each.resultPath));
        EXPECT_EQ(waiting(), std::vector<std::string> { each.folder });
    }
}

TEST_F(DiskCatalogListingTest, WaitingFoldersNeverBeginWithOneAnother)
{
    setWaiting({ "/Users/me/Doc" });
    // The result's folder is "/Users/me/Documents". It is refused because its text begins with
    // "/Users/me/Doc", although that is not a folder above it.
    EXPECT_FALSE(addResultPath("/Users/me/Documents/x/report.txt"));
    EXPECT_EQ(waiting(), std::vector<std::string> { "/Users/me/Doc" });

    // A folder above waiting ones replaces them, by plain text prefix.
    setWaiting({ "/Users/me/Documents/Old", "/Users/meg", "/Users/you" });
    // "/Users/me" is also the beginning of "/Users/meg", so that sibling goes along with the real
    // subfolder. "/Users/you" stays, and the new folder is put at the end.
    EXPECT_TRUE(addResultPath("/Users/me/a/b.txt"));
    EXPECT_EQ(waiting(), (std::vector<std::string> { "/Users/you", "/Users/me" }));

    // The same folder again changes nothing.
    EXPECT_TRUE(addResultPath("/Users/me/c/d.txt"));
    EXPECT_EQ(waiting(), (std::vector<std::string> { "/Users/you", "/Users/me" }));

    // "/" begins every path.
    EXPECT_TRUE(addResultPath("/Applications/Calculator.app"));
    EXPECT_EQ(waiting(), std::vector<std::string> { "/" });
}

TEST_F(DiskCatalogListingTest, ResultsFromManyThreadsAllReachTheWaitingList)
{
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([this, thread] {
            for (int batch = 0; batch < 50; ++batch) {
                trawler::SearchResult result;
                // Same-width numbers: "/f1" would be a text prefix of "/f10".
                result.path = "/Users/u" + std::to_string(thread) + "/f"
                    + std::to_string(100 + batch) + "/sub/file.txt";
                // "/Users/u0/f100/sub/file.txt" has 5 components, so "/Users/u0/f100" waits; 4
                // threads with 50 batches give 200 different folders.
                engine->addSearchResults({ result });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Joining the threads only shows that the results were handed over; the list is filled on the
    // catalog queue.
    drain();
    const auto paths = waiting();
    EXPECT_EQ(paths.size(), 200u);
    for (const auto& a : paths) {
        for (const auto& b : paths) {
            // Compares addresses and not texts, so a folder that waits twice would be caught too.
            if (&a != &b) {
                EXPECT_FALSE(a.starts_with(b)) << a << " begins with " << b;
            }
        }
    }
}

TEST_F(DiskCatalogListingTest, AFileManagerFolderAlsoHoldsItsSubfoldersEntries)
{
    // On this volume entries are kept as names with ids, so fsAttrs stays empty and
    // fileSystemItems is filled.
    fileSystem->addVolume("/Volumes/Mac", { "Mac", "apfs" });
    lister->addFolder("/Volumes/Mac/F", { "x", "y", "S/" });
    lister->addFolder("/Volumes/Mac/F/S", { "z", "T/" });
    // Two levels below F: T is stored as an entry of S, but what T holds must not appear.
    lister->addFolder("/Volumes/Mac/F/S/T", { "deeper" });

    list("/Volumes/Mac/F", ContentSource::finder);
    auto set = record("/Volumes/Mac/F");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->source, ContentSource::finder);
    EXPECT_EQ(set->disk, "/Volumes/Mac");
    EXPECT_TRUE(set->fsAttrs.empty());
    std::vector<std::string> names;
    for (const auto& [name, ids] : set->fileSystemItems)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "S", "T", "x", "y", "z" }));
    EXPECT_EQ(lister->notedIdCount(), 5u);

    // Listed for any other reason: the folder's own entries only.
    list("/Volumes/Mac/F", ContentSource::search);
    // Fetched again because the second listing replaced the record; x, y and S remain, and the
    // folder still has a single record.
    set = record("/Volumes/Mac/F");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->source, ContentSource::search);
    EXPECT_EQ(set->fileSystemItems.size(), 3u);
    EXPECT_EQ(cataloguedFolders().size(), 1u);
}

TEST_F(DiskCatalogListingTest, EntriesOfOneNameKeepTheirIdsInListingOrder)
{
    fileSystem->addVolume("/Volumes/Mac", { "Mac", "apfs" });
    lister->addFolder("/Volumes/Mac/F", { "Notes", "S/" });
    lister->addFolder("/Volumes/Mac/F/S", { "Notes" });
    // Reads the ids beforehand for comparison, which relies on the fake lister giving an item the
    // same id at each read.
    const auto listing = lister->contentsOfDirectory("/Volumes/Mac/F");
    const auto inner = lister->contentsOfDirectory("/Volumes/Mac/F/S");

    list("/Volumes/Mac/F", ContentSource::finder);
    const auto set = record("/Volumes/Mac/F");
    ASSERT_TRUE(set);
    // Both items share the key "Notes": the id from the folder itself comes first, then the one
    // from its subfolder.
    EXPECT_EQ(set->fileSystemItems.at("Notes"),
        (std::vector<std::uint64_t> { *listing->at(0).object, *inner->at(0).object }));
}

TEST_F(DiskCatalogListingTest, OnOtherVolumesEntriesAreKeptWhole)
{
    lister->addFolder("/Users/me/F", { "x", "S/" });
    lister->addFolder("/Users/me/F/S", { "z" });
    // No volume was declared for this path, so the entries land in fsAttrs. The subfolder's entry
    // follows the folder's own in the same list, and fullPath(2) shows that it keeps its own
    // parent.
    list("/Users/me/F", ContentSource::finder);
    const auto set = record("/Users/me/F");
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->fileSystemItems.empty());
    EXPECT_EQ(namesOf(*set), (std::vector<std::string> { "x", "S", "z" }));
    EXPECT_EQ(set->fsAttrs.fullPath(2), "/Users/me/F/S/z");
    EXPECT_TRUE(set->fsAttrs.isDirectory(1));
    EXPECT_EQ(set->fsAttrs.fileSize(0), 100u);
    EXPECT_EQ(set->disk, "/");
}

TEST_F(DiskCatalogListingTest, SystemHiddenPackagedAndItcEntriesAreLeftOut)
{
    fileSystem->addPackage("/Users/me/F/Tool.bundle");
    // The .itc suffix is matched with its case, so "Album Artwork.itc" is dropped and
    // "ARTWORK.ITC" stays. A package is kept as an entry, but its contents are not.
    lister->addFolder("/Users/me/F",
        { "Album Artwork.itc", "ARTWORK.ITC", ".hidden", ".cache/", "Tool.bundle/", "keep.txt" });
    lister->addFolder("/Users/me/F/.cache", { "inside-hidden" });
    lister->addFolder("/Users/me/F/Tool.bundle", { "inside-package" });
    list("/Users/me/F", ContentSource::finder);
    const auto set = record("/Users/me/F");
    ASSERT_TRUE(set);
    // Hidden folders and packages are read (chosen from the raw listing) but keep nothing.
    EXPECT_EQ(
        namesOf(*set), (std::vector<std::string> { "ARTWORK.ITC", "Tool.bundle", "keep.txt" }));
    const auto listed = lister->listedPaths();
    EXPECT_NE(std::find(listed.begin(), listed.end(), "/Users/me/F/.cache"), listed.end());

    // A folder whose entries all lie in a system folder stores nothing.
    lister->addFolder("/usr/local", { "bin/", "lib/" });
    list("/usr/local", ContentSource::search);
    EXPECT_FALSE(record("/usr/local"));
}

TEST_F(DiskCatalogListingTest, AFolderListedAgainMovesToTheEnd)
{
    lister->addFolder("/Users/me/A", { "a" });
    lister->addFolder("/Users/me/B", { "b" });
    list("/Users/me/A", ContentSource::search);
    list("/Users/me/B", ContentSource::search);
    list("/Users/me/A", ContentSource::remembered);
    EXPECT_EQ(cataloguedFolders(), (std::vector<std::string> { "/Users/me/B", "/Users/me/A" }));
    EXPECT_EQ(record("/Users/me/A")->source, ContentSource::remembered);

    // Emptied, unreadable for want of a buffer, or vanished: the old record stays in place.
    lister->removeItem("/Users/me/B/b");
    list("/Users/me/B", ContentSource::fsevents);
    // Both failures must leave the record alone: B now has no entries and A cannot be read, while
    // Gone never had a record to begin with.
    lister->failBuffer("/Users/me/A");
    list("/Users/me/A", ContentSource::fsevents);
    list("/Users/me/Gone", ContentSource::fsevents);
    EXPECT_EQ(cataloguedFolders(), (std::vector<std::string> { "/Users/me/B", "/Users/me/A" }));
    // The source is still that of the last successful listing, which shows that the failed one did
    // not touch the record.
    EXPECT_EQ(record("/Users/me/B")->source, ContentSource::search);
}

TEST_F(DiskCatalogListingTest, ATrailingSlashStaysInTheRecordButNotInTheRead)
{
    lister->addFolder("/Users/me/A", { "a" });
    list("/Users/me/A/", ContentSource::search);
    EXPECT_EQ(cataloguedFolders(), (std::vector<std::string> { "/Users/me/A/" }));
    EXPECT_EQ(lister->listedPaths(), std::vector<std::string> { "/Users/me/A" });
    list("/Users/me/A", ContentSource::search);
    // Records are told apart by the text of their path, so the same folder asked for without the
    // slash gets a second record.
    EXPECT_EQ(cataloguedFolders().size(), 2u);
}

// The real file system, through the system lister.
class DiskCatalogRealListingTest : public testsupport::DiskCatalogFixture {
protected:
    DiskCatalogRealListingTest()
    {
        // A null lister makes the engine use the system one. The journal and the windows are still
        // the fixture's fakes.
        engine = std::make_shared<trawler::DiskCatalogDataEngine>(nullptr, journal, windows);
    }
};

TEST_F(DiskCatalogRealListingTest, ARealFolderIsCataloguedWhole)
{
    testsupport::TempTree tree({ "F/", "F/a.txt=hello", "F/S/", "F/S/b.txt", "F/.hidden" });
    const std::string folder = tree.path("F");
    onQueue([&] { engine->addFolderItemToCatalog(folder, ContentSource::finder); });
    const auto set = record(folder);
    ASSERT_TRUE(set);
    std::vector<std::string> paths;
    for (std::size_t index = 0; index < set->fsAttrs.size(); ++index)
        paths.push_back(set->fsAttrs.fullPath(index));
    // A real folder is read in no fixed order, so the paths are sorted; by bytes, capital "S"
    // comes before "a.txt".
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths,
        (std::vector<std::string> { folder + "/S", folder + "/S/b.txt", folder + "/a.txt" }));
    for (std::size_t index = 0; index < set->fsAttrs.size(); ++index) {
        if (set->fsAttrs.name(index) == "a.txt") {
            // The text "hello" that the tree wrote into a.txt is 5 bytes long.
            EXPECT_EQ(set->fsAttrs.fileSize(index), 5u);
        }
    }
}

} // namespace
