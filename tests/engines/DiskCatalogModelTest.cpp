/*
 * Pins down the value types below the disk catalog: equality of waiting folders and records, the
 * size estimate that the budgets and the purge rely on, and the packed entry list. The tests build
 * these values by hand, with no fixture, and entry() makes the items that DiskCatalogEntryList
 * packs. The last test turns to the process-wide engine, which must be created once however many
 * threads ask for it.
 */
#include "Dragnet/engines/DiskCatalogContentSet.h"
#include "Dragnet/engines/DiskCatalogDataEngine.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <unordered_set>

using trawler::ContentSource;
using trawler::DiskCatalogContentSet;
using trawler::DiskCatalogEntryList;
using trawler::PathAndSource;

namespace {

// The name is what follows the last slash. The three times lie one second apart, so a mix-up of
// creation, modification and access time would show when they are read back.
trawler::FSItemAndAttrs entry(const std::string& fullPath, bool isDirectory = false,
    std::uint64_t size = 7, std::int64_t seconds = 1'700'000'000)
{
    trawler::FSItemAndAttrs item;
    item.fullPath = fullPath;
    item.name = fullPath.substr(fullPath.rfind('/') + 1);
    item.isDirectory = isDirectory;
    item.fileSize = size;
    item.createTime = { seconds, 111 };
    item.modifyTime = { seconds + 1, 222 };
    item.accessTime = { seconds + 2, 333 };
    item.object = 42;
    return item;
}

TEST(DiskCatalogModelTest, WaitingFoldersAreEqualByPathAlone)
{
    EXPECT_EQ((PathAndSource { "/a", ContentSource::finder }),
        (PathAndSource { "/a", ContentSource::fsevents }));
    EXPECT_NE((PathAndSource { "/a", ContentSource::finder }),
        (PathAndSource { "/a/", ContentSource::finder }));

    // The finder source is given twice and counts once, which needs both its hash and its equality
    // to work.
    const std::unordered_set<ContentSource> sources { ContentSource::finder,
        ContentSource::fsevents, ContentSource::search, ContentSource::remembered,
        ContentSource::finder };
    EXPECT_EQ(sources.size(), 4u);
    EXPECT_EQ(static_cast<int>(ContentSource::remembered), 3);
}

TEST(DiskCatalogModelTest, RecordsAreEqualByTheTextOfTheirFolder)
{
    DiskCatalogContentSet plain;
    plain.directoryPath = "/a/b";
    DiskCatalogContentSet slashed;
    slashed.directoryPath = "/a/b/";
    EXPECT_NE(plain, slashed);

    DiskCatalogContentSet other;
    other.directoryPath = "/a/b";
    other.source = ContentSource::finder;
    other.fileSystemItems["x"] = { 1 };
    // Neither the source nor the entries take part, so a fresh record equals the old one it is to
    // replace.
    EXPECT_EQ(plain, other);
}

TEST(DiskCatalogModelTest, SizeOfNamesKeptByIdCountsNameBytesIdsAndAFixedCost)
{
    DiskCatalogContentSet set;
    set.fileSystemItems["a.txt"] = { 1 };
    set.fileSystemItems["Docs"] = { 2 };
    // Each name costs its bytes, 8 for an id and a fixed 124: 137 for "a.txt" and 136 for "Docs",
    // 273 together.
    EXPECT_EQ(set.size(), (5 + 8 + 124) + (4 + 8 + 124));

    DiskCatalogContentSet three;
    three.fileSystemItems["Docs"] = { 1, 2, 3 };
    // Further ids under one name add 8 each without another fixed cost: 4 + 24 + 124 = 152.
    EXPECT_EQ(three.size(), 4 + 24 + 124);

    // Names that differ only in case are keys of their own.
    three.fileSystemItems["docs"] = { 4 };
    EXPECT_EQ(three.fileSystemItems.size(), 2u);
    EXPECT_EQ(three.size(), (4 + 24 + 124) + (4 + 8 + 124));
}

TEST(DiskCatalogModelTest, WholeEntriesCountTowardsTheSizeToo)
{
    // Every record is kept whole on Linux file systems: were they free, the budgets and the
    // purge would never bound the catalog.
    DiskCatalogContentSet set;
    ASSERT_TRUE(set.fsAttrs.append(entry("/a/b/x.txt")));
    ASSERT_TRUE(set.fsAttrs.append(entry("/a/b/yy")));
    EXPECT_EQ(set.size(), (5 + 28) + (2 + 28) + 4); // names, per-entry cost, the folder once
    // This entry lies in another folder, so besides its own 29 it adds the 6 bytes of "/a/b/S",
    // taking the total from 67 to 102.
    ASSERT_TRUE(set.fsAttrs.append(entry("/a/b/S/z")));
    EXPECT_EQ(set.size(), (5 + 28) + (2 + 28) + 4 + (1 + 28) + 6);
}

TEST(DiskCatalogModelTest, PackedEntriesReadBackAsListedInOrder)
{
    DiskCatalogEntryList list;
    ASSERT_TRUE(list.append(entry("/a/b/x.txt", false, 12345, 100)));
    ASSERT_TRUE(list.append(entry("/a/b/S", true, 0, 200)));
    ASSERT_TRUE(list.append(entry("/a/b/S/z", false, 9, 300)));
    ASSERT_TRUE(list.append(entry("/a/b/Ünïcödé name", false, 1, 400)));
    // Sizes past 32 bits and times outside the packed range come back unchanged.
    ASSERT_TRUE(list.append(entry("/a/b/huge", false, 0x1'2345'6789ull, -86400)));
    ASSERT_TRUE(list.append(entry("/a/b/future", false, 1, 0x1'0000'0000ll)));
    // Done before the reads, so they also show that shrinking loses nothing.
    list.shrinkToFit();

    ASSERT_EQ(list.size(), 6u);
    // A folder is stored once per run of entries, not once per list: going back to "/a/b" after
    // "/a/b/S" adds it again.
    EXPECT_EQ(list.folders(), (std::vector<std::string> { "/a/b", "/a/b/S", "/a/b" }));
    EXPECT_EQ(list.fileSize(4), 0x1'2345'6789ull);
    EXPECT_EQ(list.createTime(4), -86400);
    // The entry helper sets the access time 2 seconds after creation, so -86400 becomes -86398.
    EXPECT_EQ(list.accessTime(4), -86398);
    EXPECT_EQ(list.modifyTime(5), 0x1'0000'0001ll);
    EXPECT_EQ(list.modifyTime(3), 401);
    const trawler::FSItemAndAttrs first = list[0];
    EXPECT_EQ(first.fullPath, "/a/b/x.txt");
    EXPECT_EQ(first.name, "x.txt");
    EXPECT_FALSE(first.isDirectory);
    EXPECT_EQ(first.fileSize, 12345u);
    EXPECT_EQ(first.createTime.tv_sec, 100);
    EXPECT_EQ(first.modifyTime.tv_sec, 101);
    EXPECT_EQ(first.accessTime.tv_sec, 102);
    EXPECT_TRUE(list.isDirectory(1));
    EXPECT_EQ(list.fullPath(1), "/a/b/S");
    EXPECT_EQ(list.fullPath(2), "/a/b/S/z");
    EXPECT_EQ(list.name(3), "Ünïcödé name");
    EXPECT_EQ(list.fullPath(3), "/a/b/Ünïcödé name");
}

TEST(DiskCatalogModelTest, AnEntryThatCannotBePackedIsRefused)
{
    DiskCatalogEntryList list;
    // append() answers false for a name of 40000 bytes and leaves the list as it was, so callers
    // have to look at its answer.
    EXPECT_FALSE(list.append(entry("/a/" + std::string(40000, 'n'))));
    EXPECT_TRUE(list.empty());
}

TEST(DiskCatalogModelTest, TheSharedCatalogIsMadeOnceWhenManyThreadsAskFirst)
{
    std::vector<std::thread> threads;
    // Sized before the threads start: each writes to its own element, and the vector never moves
    // its storage meanwhile.
    std::vector<trawler::DiskCatalogDataEngine*> seen(8);
    for (std::size_t index = 0; index < seen.size(); ++index)
        threads.emplace_back(
            [&, index] { seen[index] = trawler::DiskCatalogDataEngine::shared().get(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<trawler::DiskCatalogDataEngine*>(seen.begin(), seen.end()).size(), 1u);
    const auto& engine = *trawler::DiskCatalogDataEngine::shared();
    EXPECT_FALSE(engine.lastEventID().has_value());
    // These are 48 and 12 times 1024 × 1024, so a pass may grow the catalog to four times what the
    // purge then keeps.
    EXPECT_EQ(trawler::DiskCatalogDataEngine::passSizeBudget, 50'331'648);
    EXPECT_EQ(trawler::DiskCatalogDataEngine::purgeSizeLimit, 12'582'912);
}

} // namespace
