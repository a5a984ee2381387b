/*
 * Checks a cache of search results kept in an in-memory SQLite table and worked through one static
 * serial queue. A test hands results to add, which may return before the rows are in; the helpers
 * wait for the queue to fall idle and then read the table on it. The same queue carries removals,
 * usage counts, searches and the purge that cuts the table to a limit. A fake clock and main queue
 * drive the delayed purge, and printed lines are collected under a lock. The search implementation
 * is static too, so a test that installs one clears it again.
 */
#include "Dragnet/store/ResultsSQLCache.h"

#include "Dragnet/core/ApplicationNotifications.h"

#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "FakeMainQueue.h"
#include "Platform/Services.h"
#include "Platform/dispatch/SerialQueue.h"
#include "RecordingSearchDelegate.h"
#include "TempTree.h"
#include "Toolbelt/StringExtensions.h"

#include <atomic>
#include <cctype>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

using trawler::PathItem;
using trawler::ResultsSQLCache;
using trawler::SearchResult;
using trawler::SQLiteRow;

namespace {

constexpr std::int64_t limit = ResultsSQLCache::purgeLimit;

SearchResult found(std::optional<std::string> diskKey, std::string path, std::uint64_t size = 1)
{
    SearchResult result;
    result.diskKey = std::move(diskKey);
    result.path = std::move(path);
    result.isDirectory = false;
    result.size = size;
    result.modDate = 100;
    result.creationDate = 50;
    result.lastAccessDate = 200;
    return result;
}

trawler::QueryContainerPtr opaqueQuery()
{
    // The pointer shares ownership of a plain int but is typed as a query, so it serves for
    // identity only and must never be dereferenced.
    auto owner = std::make_shared<int>(0);
    return trawler::QueryContainerPtr(
        owner, reinterpret_cast<const trawler::QueryContainer*>(owner.get()));
}

class ResultsSQLCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes are installed before the cache is made, so that anything it looks up at
        // creation is already a fake.
        platform::Services fakes;
        fakes.clock = clock;
        fakes.mainQueue = mainQueue;
        services = std::make_unique<platform::ScopedServices>(fakes);
        cache = ResultsSQLCache::make([this](const std::string& line) {
            std::lock_guard lock(linesMutex);
            lines.push_back(line);
        });
        onQueue([&] {
            auto db = cache->openInMemory();
            ASSERT_TRUE(db);
            // Emptying the table keeps a test independent of rows already in the database. A
            // failed ASSERT in here leaves the block only, not SetUp.
            ASSERT_FALSE(db->query("delete from pathItems").error);
        });
    }

    void TearDown() override
    {
        // Queued blocks may still use the cache and print into this fixture, so they finish before
        // the release. The second wait covers work that the release itself may queue.
        ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
        cache.reset();
        ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
    }

    // Returns once the block has run, so blocks may capture the caller's locals by reference.
    static void onQueue(const std::function<void()>& block)
    {
        ResultsSQLCache::readWriteCacheQueue().sync(block);
    }

    // Every row of the table once the queued work has run.
    std::vector<SQLiteRow> rows(const std::string& order = "path, diskKey")
    {
        std::vector<SQLiteRow> all;
        // A large intake queues itself again block by block, so a sync call alone could read the
        // table between two blocks.
        ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
        onQueue([&] {
            all = cache->openInMemory()->query("select * from pathItems order by " + order).rows;
        });
        return all;
    }

    std::vector<std::string> paths()
    {
        std::vector<std::string> found;
        for (const SQLiteRow& row : rows())
            found.push_back(*row.find("path")->text());
        return found;
    }

    // A row as the purge reads it; an absent count or size is stored as NULL.
    void insertRaw(const std::string& id, std::optional<std::int64_t> count,
        std::optional<std::int64_t> rowSize)
    {
        // Only digits or NULL come out, so the result can be pasted into the statement; the id and
        // path are bound.
        const auto value = [](std::optional<std::int64_t> v) {
            return v ? std::to_string(*v) : std::string("NULL");
        };
        onQueue([&] {
            auto db = cache->openInMemory();
            EXPECT_FALSE(db->query("insert into pathItems (diskKey, path, id, count, rowSize) "
                                   "values ('k', ?, ?, "
                                   + value(count) + ", " + value(rowSize) + ")",
                               { "/" + id, id })
                             .error);
        });
    }

    // Takes a copy under the lock and does not wait for the queue, so call rows first when the
    // lines come from queued work.
    std::vector<std::string> printed()
    {
        std::lock_guard lock(linesMutex);
        return lines;
    }

    // Shared with the main queue below, so that both fakes go by one time. It must be declared
    // first, since the queue's initializer reads it.
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    std::unique_ptr<platform::ScopedServices> services;
    std::shared_ptr<ResultsSQLCache> cache;
    // Declared after the cache and so destroyed before it; TearDown therefore lets go of the cache
    // while the lock and the lines still exist.
    std::mutex linesMutex;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(ResultsSQLCacheTest, OneRowPerFileAndLaterReportsChangeNothing)
{
    // The first report wins within a batch and across batches, so size 10 stays and 99, 77 and 55
    // are dropped.
    cache->add({ found("Disk 1 ext4 0", "/a", 10), found("Disk 1 ext4 0", "/a", 99) });
    cache->add({ found("Disk 1 ext4 0", "/a", 77) });
    // Even once the latest-search ids are cleared, the unique id refuses it silently.
    onQueue([&] { cache->replaceLastSearchResults({}); });
    cache->add({ found("Disk 1 ext4 0", "/a", 55) });

    auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    const auto item = PathItem::fromRow(all[0]);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->size, 10);
    EXPECT_EQ(item->count, 0);
    EXPECT_EQ(item->type, 0);
    EXPECT_EQ(item->modDate, 100);
    EXPECT_EQ(item->creationDate, 50);
    EXPECT_EQ(item->accessDate, 200);
    EXPECT_EQ(item->id, PathItem::makeId("Disk 1 ext4 0", "/a"));
    // Twice the character count of key, path and id: 13 + 2 + 16 for a 16-character id gives 62.
    EXPECT_EQ(
        all[0].find("rowSize")->integer(), 2 * static_cast<std::int64_t>(13 + 2 + item->id.size()));
    // SQLite's DateTime('now'): "YYYY-MM-DD HH:MM:SS".
    const std::string inserted = *all[0].find("insertDate")->text();
    ASSERT_EQ(inserted.size(), 19u) << inserted;
    for (std::size_t i = 0; i < inserted.size(); ++i) {
        const char expected = std::string("dddd-dd-dd dd:dd:dd")[i];
        EXPECT_TRUE(expected == 'd' ? std::isdigit(static_cast<unsigned char>(inserted[i])) != 0
                                    : inserted[i] == expected)
            << inserted;
    }
    EXPECT_TRUE(printed().empty()) << "a refusal by the unique id is no failure";
}

// A walk may leave sizes and dates unread; the cache reads them for the rows it takes, so that
// its later answers (and searches by size or date) carry them. An item gone since is not taken.
TEST_F(ResultsSQLCacheTest, SizesAndDatesLeftUnreadAreReadForTheRowsTaken)
{
    testsupport::TempTree tree({ "file.txt=hello", "folder/" });
    const auto unread = [](std::string path, bool isDirectory) {
        SearchResult result = found("K", std::move(path), 0);
        result.isDirectory = isDirectory;
        // The zeros are placeholders: hasAttributes false tells the cache that they were not read.
        result.modDate = result.creationDate = result.lastAccessDate = 0;
        result.hasAttributes = false;
        return result;
    };
    cache->add({ unread(tree.path("file.txt"), false), unread(tree.path("folder"), true),
        unread(tree.path("gone.txt"), false), found("K", "/read/already", 9) });
    std::map<std::string, PathItem> items;
    for (const SQLiteRow& row : rows())
        if (const auto item = PathItem::fromRow(row))
            items[item->fullPath] = *item;
    // Rows that do not convert are left out of the map, so this count also catches a bad row.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items.contains(tree.path("gone.txt")));
    struct stat file { };
    ASSERT_EQ(::stat(tree.path("file.txt").c_str(), &file), 0);
    const PathItem& read = items.at(tree.path("file.txt"));
    EXPECT_EQ(read.size, 5);
    EXPECT_EQ(read.modDate, file.st_mtim.tv_sec);
    EXPECT_EQ(read.accessDate, file.st_atim.tv_sec);
    EXPECT_EQ(read.type, 0);
    EXPECT_EQ(items.at(tree.path("folder")).size, 0);
    EXPECT_GT(items.at(tree.path("folder")).modDate, 0);
    // This result did not say that its attributes were unread, so its values are stored as given.
    EXPECT_EQ(items.at("/read/already").size, 9);
    EXPECT_EQ(items.at("/read/already").modDate, 100);
}

TEST_F(ResultsSQLCacheTest, ResultsWithoutDiskKeyOrWithHugeSizeAreSkipped)
{
    cache->add({ found(std::nullopt, "/nokey"), found("", "/emptykey"),
        found("", "/huge", std::uint64_t(1) << 63),
        found("", "/largest", (std::uint64_t(1) << 63) - 1) });
    EXPECT_EQ(paths(), (std::vector<std::string> { "/emptykey", "/largest" }));
    cache->add({});
    EXPECT_EQ(paths().size(), 2u) << "an empty batch changes nothing";
}

TEST_F(ResultsSQLCacheTest, RowSizeCountsCharactersNotBytes)
{
    // Seven characters in 19 bytes: slash, c, a, f, the accented e, slash, and an emoji made of
    // two code points and a joiner.
    const std::string path
        = "/cafe\xcc\x81/\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb"; // e + accent, one emoji
    cache->add({ found("K", path) });
    auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    const std::string id = *all[0].find("id")->text();
    EXPECT_EQ(toolbelt::characterCount(path), 7u);
    EXPECT_EQ(all[0].find("rowSize")->integer(), 2 * static_cast<std::int64_t>(1 + 7 + id.size()));
}

// Batches as a search hands them on, more than one insertion block takes at a time.
std::vector<std::vector<SearchResult>> largeSearch(std::size_t items)
{
    // Starts with one empty batch so that back() is valid. Batches close at 1000, so 2123 items
    // give 1000, 1000 and 123, and item 123 lies in /big/2.
    std::vector<std::vector<SearchResult>> batches(1);
    for (std::size_t at = 0; at < items; ++at) {
        if (batches.back().size() == 1000)
            batches.emplace_back();
        // The size is the item's number, so ordering by size restores the order of intake.
        batches.back().push_back(
            found("K", "/big/" + std::to_string(at / 50) + "/item " + std::to_string(at), at));
    }
    return batches;
}

TEST_F(ResultsSQLCacheTest, ALargeSearchLeavesEveryRowItHadRoomFor)
{
    const std::size_t items = 2 * ResultsSQLCache::rowsPerDrainBlock + 123;
    for (auto& batch : largeSearch(items))
        cache->add(std::move(batch));
    const auto all = rows("size");
    ASSERT_EQ(all.size(), items);
    for (std::size_t at : { std::size_t(0), items / 2, items - 1 }) {
        const auto item = PathItem::fromRow(all[at]);
        ASSERT_TRUE(item);
        EXPECT_EQ(
            item->fullPath, "/big/" + std::to_string(at / 50) + "/item " + std::to_string(at));
        EXPECT_EQ(item->size, std::int64_t(at));
        EXPECT_EQ(item->id, PathItem::makeId("K", item->fullPath));
        EXPECT_EQ(all[at].find("rowSize")->integer(), ResultsSQLCache::rowSize(*item));
    }
    EXPECT_EQ(cache->itemsNotTakenForTesting(), 0u);
}

TEST_F(ResultsSQLCacheTest, ASearchOfTheCacheDoesNotWaitForALargeIntake)
{
    // The queue is held while a large search's rows and then a search of the cache come: the
    // search runs after the first block of rows, not after all of them.
    std::promise<void> release;
    // The queue is serial, so this block holds back everything queued after it until release is
    // set. The shared future keeps the lambda copyable.
    ResultsSQLCache::readWriteCacheQueue().async(
        [held = release.get_future().share()] { held.wait(); });
    const std::size_t items = 3 * ResultsSQLCache::rowsPerDrainBlock;
    for (auto& batch : largeSearch(items))
        cache->add(std::move(batch));
    // Written on the cache queue and read here; -1 would mean that the search never ran.
    std::atomic<std::int64_t> rowsSeen { -1 };
    ResultsSQLCache::setSearchImplementation(
        [&](ResultsSQLCache& source, const trawler::QueryContainerPtr& forQuery,
            const std::shared_ptr<trawler::SearchDataSourceDelegate>& handler) {
            const auto counted
                = source.openInMemory()->query("select count(*) as n from pathItems");
            rowsSeen = *counted.rows.at(0).find("n")->integer();
            // The count is stored before this report, because the report ends the wait in the
            // test.
            handler->searchDataSourceFinishedSearch(source.sharedFromThis(), forQuery);
        });
    auto delegate = testsupport::RecordingSearchDelegate::make();
    cache->search(opaqueQuery(), delegate);
    release.set_value();
    ASSERT_TRUE(delegate->waitForFinished());
    // The implementation is static and refers to rowsSeen, so it is cleared before that local
    // goes.
    ResultsSQLCache::setSearchImplementation({});
    // The first block was queued ahead of the search and takes only its share; the other two
    // blocks' worth of rows queue up behind it.
    EXPECT_EQ(rowsSeen.load(), std::int64_t(ResultsSQLCache::rowsPerDrainBlock));
    EXPECT_EQ(rows().size(), items) << "the rest goes in after it";
}

TEST_F(ResultsSQLCacheTest, WhatDoesNotFitIsNotTakenUntilAPurgeMakesRoom)
{
    // Rows of about 60 bytes as the intake counts them ("K", the path, a 16-character id).
    cache->setIntakeLimitForTesting(60 * 100);
    for (auto& batch : largeSearch(1000))
        cache->add(std::move(batch));
    const std::size_t taken = rows().size();
    // The limit is 6000 bytes. A short row such as K, /big/0/item 0 and a 16-character id counts 2
    // * (1 + 13 + 16) = 60, but longer paths and ids take more, so the bounds are loose around
    // 100.
    EXPECT_GE(taken, 60u);
    EXPECT_LE(taken, 110u);
    EXPECT_EQ(cache->itemsNotTakenForTesting(), 1000u - taken);

    // A purge that leaves the table under the limit makes room again.
    onQueue([&] { (void)cache->openInMemory()->query("delete from pathItems"); });
    cache->purgeExcessRecords();
    ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
    cache->add({ found("K", "/after the purge") });
    const auto after = paths();
    // The items refused earlier are not brought back once there is room.
    EXPECT_EQ(after, (std::vector<std::string> { "/after the purge" }));
}

TEST_F(ResultsSQLCacheTest, RemovalIsByExactPathOnEveryDiskAndTriedIdsStayOut)
{
    cache->add(
        { found("One", "/a"), found("Two", "/a"), found("One", "/a/b"), found("One", "/ab") });
    // Two rows go, one for each disk. /a/b and /ab stay, since neither children nor longer names
    // with the same start match; a path that is not in the table is ignored.
    cache->removeMissingFiles({ "/a", "/not/in/table" });
    EXPECT_EQ(paths(), (std::vector<std::string> { "/a/b", "/ab" }));

    cache->add({ found("One", "/a") });
    EXPECT_EQ(paths().size(), 2u) << "a tried id is not inserted again before the next search";

    // The new set holds only the id on Two. The file on One may thus come back, while the one on
    // Two is refused although its row is gone.
    onQueue([&] { cache->replaceLastSearchResults({ PathItem::makeId("Two", "/a") }); });
    cache->add({ found("One", "/a"), found("Two", "/a") });
    EXPECT_EQ(paths(), (std::vector<std::string> { "/a", "/a/b", "/ab" }));
    EXPECT_EQ(*rows()[0].find("diskKey")->text(), "One");
    EXPECT_TRUE(printed().empty());
}

TEST_F(ResultsSQLCacheTest, UsageCountIsRaisedFromTheCountAsRead)
{
    cache->add({ found("K", "/a"), found("K", "/b") });
    const PathItem a = *PathItem::fromRow(rows()[0]);
    onQueue([&] {
        // Two searches read count 0 before either raise ran: the count ends at 1.
        cache->incrementUsageCountsOfItems({ a });
        // The item still says 0, so each raise writes 0 + 1; the count in the table is not read
        // again.
        cache->incrementUsageCountsOfItems({ a });
        cache->incrementUsageCountsOfItems({});
    });
    auto all = rows();
    EXPECT_EQ(all[0].find("count")->integer(), 1);
    EXPECT_EQ(all[1].find("count")->integer(), 0);
}

struct PurgeRow {
    std::string id;
    std::optional<std::int64_t> count;
    std::optional<std::int64_t> rowSize;
};

TEST_F(ResultsSQLCacheTest, PurgeKeepsTheMostUsedRowsUpToTheFirstThatDoesNotFit)
{
    struct Case {
        const char* name;
        std::vector<PurgeRow> table;
        std::vector<std::string> kept; // sorted by id
        std::vector<std::string> purged; // "Purging: " lines, in order
    };
    // Rows are kept by falling count while the running sum stays within the limit; the first that
    // does not fit ends it. With limit - 10 kept, a row of 20 reaches limit + 10 and is purged,
    // and so is the later row of 5 although limit - 5 would fit. Two rows of a third plus two fit,
    // but three exceed the limit.
    const Case cases[] = {
        { "empty table", {}, {}, {} },
        { "exactly at the limit", { { "a", 1, limit / 2 }, { "b", 2, limit / 2 } }, { "a", "b" },
            {} },
        { "counts 5, 3, 1 at a third plus two",
            { { "one", 1, limit / 3 + 2 }, { "five", 5, limit / 3 + 2 },
                { "three", 3, limit / 3 + 2 } },
            { "five", "three" }, { "Purging: one" } },
        { "most used row alone too large", { { "big", 9, limit + 1 }, { "small", 1, 10 } }, {},
            { "Purging: big", "Purging: small" } },
        { "a later small row is not tried in the room left",
            { { "first", 5, limit - 10 }, { "second", 4, 20 }, { "third", 3, 5 } }, { "first" },
            { "Purging: second", "Purging: third" } },
        { "unreadable rows are neither counted nor deleted",
            { { "nosize", 7, std::nullopt }, { "nocount", std::nullopt, limit },
                { "big", 1, limit + 1 } },
            { "nocount", "nosize" }, { "Purging: big" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // analyze creates sqlite_stat1, so that table is dropped first; finding it afterwards then
        // proves that this purge ran it.
        onQueue([&] {
            auto db = cache->openInMemory();
            (void)db->query("delete from pathItems");
            (void)db->query("drop table if exists sqlite_stat1");
        });
        for (const PurgeRow& row : c.table)
            insertRaw(row.id, row.count, row.rowSize);
        {
            std::lock_guard lock(linesMutex);
            lines.clear();
        }
        cache->purgeExcessRecords();
        std::vector<std::string> kept;
        for (const SQLiteRow& row : rows("id"))
            kept.push_back(*row.find("id")->text());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(printed(), c.purged);

        bool analysed = false;
        onQueue([&] {
            analysed = !cache->openInMemory()
                            ->query("select name from sqlite_master where name = 'sqlite_stat1'")
                            .rows.empty();
        });
        EXPECT_TRUE(analysed) << "the purge always ends with analyze";
    }
}

TEST_F(ResultsSQLCacheTest, PurgeRunsSixtySecondsAfterTheLastResignationUnlessActiveAgain)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    // Reading the rows waits for the queue, so a purge that has just fired is finished before the
    // answer.
    const auto stillThere = [&] { return rows().size() == 1; };
    insertRaw("big", 1, limit + 1);

    center.post(trawler::ApplicationNotifications::ApplicationDidResignActiveNotification);
    mainQueue->advance(30);
    center.post(trawler::ApplicationNotifications::ApplicationDidBecomeActiveNotification);
    mainQueue->advance(120);
    EXPECT_TRUE(stillThere()) << "becoming active cancelled the purge";

    // This is second 150. The resignation at 160 moves the purge to 220: the row must still be
    // there at 210 and 219.9 and be gone at 220.1.
    center.post(trawler::ApplicationNotifications::ApplicationDidResignActiveNotification);
    mainQueue->advance(10);
    center.post(trawler::ApplicationNotifications::ApplicationDidResignActiveNotification);
    mainQueue->advance(50);
    EXPECT_TRUE(stillThere()) << "60 s after the first resignation: replaced by the second";
    mainQueue->advance(9.9);
    EXPECT_TRUE(stillThere());
    mainQueue->advance(0.2);
    EXPECT_FALSE(stillThere()) << "60 s after the second resignation";
    EXPECT_EQ(printed(), (std::vector<std::string> { "Purging: big" }));
}

TEST_F(ResultsSQLCacheTest, ConcurrentCallersGetOneRowPerFile)
{
    std::vector<std::thread> callers;
    // t % 3 pairs the threads: 0 and 3 both add files 0 to 999, 1 and 4 the next thousand, 2 and 5
    // the last. So 6000 reports must leave 3000 rows.
    for (int t = 0; t < 6; ++t) {
        callers.emplace_back([this, t] {
            for (int batch = 0; batch < 20; ++batch) {
                std::vector<SearchResult> results;
                for (int i = 0; i < 50; ++i)
                    results.push_back(
                        found("K", "/f" + std::to_string((t % 3) * 1000 + batch * 50 + i)));
                cache->add(std::move(results));
                // No added file has such a path; the calls only mix deletes in among the inserts.
                if (batch % 5 == 0)
                    cache->removeMissingFiles({ "/never" + std::to_string(t) });
            }
        });
    }
    for (auto& caller : callers)
        caller.join();
    auto all = rows();
    EXPECT_EQ(all.size(), 3000u) << "three distinct sets of 1000 files, each added twice";
    std::unordered_set<std::string> ids;
    for (const SQLiteRow& row : all)
        ids.insert(*row.find("id")->text());
    EXPECT_EQ(ids.size(), all.size());
}

TEST_F(ResultsSQLCacheTest, SearchReportsOnTheCacheQueueThroughTheInstalledImplementation)
{
    const auto query = opaqueQuery();
    auto without = testsupport::RecordingSearchDelegate::make();
    cache->search(query, without);
    ASSERT_TRUE(without->waitForFinished());
    // The finish report may arrive while its block is still running; after this wait no batch from
    // that search can follow it.
    ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
    EXPECT_EQ(without->batchCount(), 0u) << "no implementation yet: finished only";
    EXPECT_EQ(without->finishedCount(cache.get()), 1);
    const auto finished
        = without->reportsOfKind(testsupport::RecordingSearchDelegate::Kind::finished);
    EXPECT_EQ(finished[0].query, query);
    EXPECT_NE(finished[0].thread, std::this_thread::get_id());

    cache->add({ found("K", "/x") });
    ResultsSQLCache::setSearchImplementation(
        [](ResultsSQLCache& source, const trawler::QueryContainerPtr& forQuery,
            const std::shared_ptr<trawler::SearchDataSourceDelegate>& handler) {
            EXPECT_TRUE(ResultsSQLCache::readWriteCacheQueue().isCurrent());
            auto db = source.openInMemory();
            std::vector<SearchResult> results;
            std::unordered_set<std::string> ids;
            for (const SQLiteRow& row : db->query("select * from pathItems").rows) {
                auto item = PathItem::fromRow(row);
                results.push_back(found(item->diskKey, item->fullPath));
                ids.insert(item->id);
            }
            source.replaceLastSearchResults(ids);
            handler->searchResults(results, source.sharedFromThis());
            handler->searchDataSourceFinishedSearch(source.sharedFromThis(), forQuery);
        });
    auto with = testsupport::RecordingSearchDelegate::make();
    cache->search(query, with);
    ASSERT_TRUE(with->waitForFinished());
    // Left installed, it would break the finished-only expectation above if this test ran again in
    // the same process.
    ResultsSQLCache::setSearchImplementation({});
    ASSERT_EQ(with->allResults().size(), 1u);
    EXPECT_EQ(with->allResults()[0].path, "/x");
    EXPECT_EQ(with->reports()[0].source, cache);
    // The set is read on the queue, where the search replaced it; it holds the one id of /x.
    onQueue([&] { EXPECT_EQ(cache->lastSearchResults().size(), 1u); });
}

TEST_F(ResultsSQLCacheTest, FailedStatementsOfItsConnectionsArePrinted)
{
    onQueue([&] {
        auto db = cache->openInMemory();
        EXPECT_TRUE(db->query("select * from nowhere").error);
    });
    // SetUp's statements succeed and print nothing, so the one line is from this query. No wait is
    // needed, as onQueue has already returned.
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(
        printed()[0].rfind("SQLite error: no such table: nowhere. Error in execute(). ", 0), 0u);
}

// A failed transaction is rolled back, so the cache keeps what it had: the shared database
// keeps a journal in memory on every connection.
TEST_F(ResultsSQLCacheTest, AFailedTransactionLeavesTheRowsAsTheyWere)
{
    insertRaw("kept", 1, 10);
    onQueue([&] {
        auto db = cache->openInMemory();
        const auto mode = db->query("pragma journal_mode");
        ASSERT_EQ(mode.rows.size(), 1u);
        EXPECT_EQ(*mode.rows[0].begin()->second.text(), "memory");
        // The delete and the insert both succeed; the error returned from the block makes the
        // transaction fail, which must undo both.
        const auto failed = db->transaction([&]() -> std::optional<platform::Error> {
            EXPECT_FALSE(db->query("delete from pathItems").error);
            EXPECT_FALSE(db->query("insert into pathItems (diskKey, path, id, count, rowSize) "
                                   "values ('k', '/new', 'new', 1, 1)")
                             .error);
            return db->query("select * from nowhere").error;
        });
        EXPECT_TRUE(failed);
    });
    EXPECT_EQ(paths(), std::vector<std::string> { "/kept" });
}

TEST(ResultsSQLCacheShared, OneInstanceThatNamesItselfAndAlwaysEnds)
{
    // Runs without the fixture, so no fakes are installed; nothing is added, since the instance is
    // shared with other callers.
    auto cache = ResultsSQLCache::shared();
    EXPECT_EQ(cache, ResultsSQLCache::shared());
    EXPECT_EQ(cache->debugDescription(), "ResultsSQLCache");
    EXPECT_FALSE(cache->searchNeverEnds());
    // With no search running, a stop request must simply return.
    cache->searchShouldStop();
}
