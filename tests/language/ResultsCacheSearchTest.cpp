/*
 * Checks which cached rows a search picks, what it reports to its delegate and what it leaves in
 * the cache. A fixture test adds rows through addRow, runs a query through searchFor, then reads
 * the reports or goes back to the table through countOf. The table is reached on the cache's own
 * queue and emptied before and after each test, since rows left over would change lists and
 * counts. The last test needs no rows: it looks only at the arguments of the built statement.
 */
#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/ResultsSQLCacheSearch.h"
#include "Dragnet/store/ResultsSQLCache.h"
#include "FakeCommand.h"
#include "Platform/dispatch/SerialQueue.h"
#include "RecordingSearchDelegate.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace trawler;
using testsupport::FakeCommand;
using testsupport::RecordingSearchDelegate;

namespace {

QDateTime at(std::int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

// Commands that only set one engine hint: "mod", "crt", "sz" and "wd" (a word with a quote).
testsupport::ScopedLanguage hintLanguage()
{
    CommandCreatorTable creators;
    creators.insert("mod", testsupport::fakeCreator([](FakeCommand& c) {
        c.hints = [](QuerySearchArguments& a) {
            a.modificationDate = DateRange { at(200), at(300) };
        };
    }));
    creators.insert("crt", testsupport::fakeCreator([](FakeCommand& c) {
        c.hints = [](QuerySearchArguments& a) { a.creationDate = DateRange { at(200), at(300) }; };
    }));
    creators.insert("sz", testsupport::fakeCreator([](FakeCommand& c) {
        c.hints = [](QuerySearchArguments& a) { a.fileSize = ByteCountRange { 2000, 3000 }; };
    }));
    creators.insert("wd", testsupport::fakeCreator([](FakeCommand& c) {
        c.hints = [](QuerySearchArguments& a) { a.word = QString::fromUtf8("it's \"x"); };
    }));
    return testsupport::ScopedLanguage("mod mod\ncrt crt\nsz sz\nwd wd\n", {}, creators);
}

class CacheSearch : public testing::Test {
protected:
    void SetUp() override
    {
        ResultsSQLCacheSearch::install();
        cache = ResultsSQLCache::make([](const std::string&) {});
        // This folder's volume gives the disk key that addRow uses by default, and searchFor looks
        // here by default, so plain rows and plain searches meet on one volume.
        home = QDir::tempPath().toStdString();
        key = FSUtilities::keyForDisk(home);
        run([](SQLite& db) { (void)db.query("delete from pathItems"); });
    }

    void TearDown() override
    {
        run([](SQLite& db) { (void)db.query("delete from pathItems"); });
    }

    // Runs the block on the cache's queue and waits for it, so callers may capture locals by
    // reference. The assertion returns from the lambda only: if the database can't be opened, the
    // block is skipped, the test is marked failed and the caller goes on.
    void run(const std::function<void(SQLite&)>& block)
    {
        ResultsSQLCache::readWriteCacheQueue().sync([&] {
            auto db = cache->openInMemory();
            ASSERT_TRUE(db);
            block(*db);
        });
    }

    void addRow(const std::string& path, std::int64_t mod, std::int64_t created, std::uint64_t size,
        std::optional<bool> folder = false, std::optional<std::string> disk = {})
    {
        SearchResult r;
        r.diskKey = disk ? *disk : key;
        r.path = path;
        r.isDirectory = folder;
        r.size = size;
        r.modDate = mod;
        r.creationDate = created;
        r.lastAccessDate = 7;
        cache->add({ r });
    }

    // Gives -1 when the row is absent, the query fails or the value is no integer, which keeps
    // those cases apart from a row not yet counted, whose count is 0.
    std::int64_t countOf(const std::string& path)
    {
        std::int64_t count = -1;
        run([&](SQLite& db) {
            const auto rows = db.query("select count from pathItems where path = ?", { path });
            if (rows && !rows.rows.empty())
                count = rows.rows[0].find("count")->integer().value_or(-1);
        });
        return count;
    }

    // Waits twice: for the delegate's finished report, then for the cache's queue to run dry, so
    // work still queued there is done before a test reads counts or ids.
    std::shared_ptr<RecordingSearchDelegate> searchFor(
        const QString& text, std::vector<std::string> urls = {})
    {
        if (urls.empty())
            urls = { home };
        auto query = std::make_shared<const QueryContainer>(
            text, SearchLocation(SearchLocationType::home(), urls));
        auto delegate = RecordingSearchDelegate::make();
        cache->search(query, delegate);
        EXPECT_TRUE(delegate->waitForFinished());
        ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
        return delegate;
    }

    // Sorted so tests don't depend on row order, with duplicates kept. Capitals sort before small
    // letters, so /t/Red Apples comes before /t/a in the expected lists.
    static std::vector<std::string> paths(const RecordingSearchDelegate& d)
    {
        std::vector<std::string> out;
        for (const auto& r : d.allResults())
            out.push_back(r.path);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::shared_ptr<ResultsSQLCache> cache;
    std::string home;
    std::string key;
};

struct SelectionCase {
    const char* name;
    const char* query;
    std::vector<std::string> expected;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class CacheSelection : public CacheSearch, public testing::WithParamInterface<SelectionCase> { };

// Rows b and c lie on or inside each range, while d falls just outside two of them: 199 against
// creation dates from 200, and 3001 against sizes up to 3000. The last three rows use 500 and 9,
// outside all the ranges, so only a word can pick them.
TEST_P(CacheSelection, PicksRowsByTheFirstHint)
{
    // Needs a name: a temporary would be destroyed at the end of this statement, before the query
    // is built.
    const auto scoped = hintLanguage();
    addRow("/t/a", 100, 100, 1000);
    addRow("/t/b", 200, 250, 2000);
    addRow("/t/c", 300, 300, 3000);
    addRow("/t/d", 400, 199, 3001);
    addRow("/t/Red Apples/notes.txt", 500, 500, 9);
    addRow("/t/red.txt", 500, 500, 9);
    addRow("/t/it's \"x.txt", 500, 500, 9);
    const auto d = searchFor(GetParam().query);
    EXPECT_EQ(paths(*d), GetParam().expected);
}

// In WordBeatsSize the word t is in all seven paths, so all come back although sz alone would
// leave b and c. For "red apple" both words must occur, but parts of words count: Apples holds
// apple, while red.txt has none.
INSTANTIATE_TEST_SUITE_P(Cases, CacheSelection,
    testing::Values(SelectionCase { "ModificationBoundsIncluded", ": mod", { "/t/b", "/t/c" } },
        SelectionCase { "CreationBoundsIncluded", ": crt", { "/t/b", "/t/c" } },
        SelectionCase { "SizeBoundsIncluded", ": sz", { "/t/b", "/t/c" } },
        SelectionCase { "WordBeatsSize", "t: sz",
            { "/t/Red Apples/notes.txt", "/t/a", "/t/b", "/t/c", "/t/d", "/t/it's \"x.txt",
                "/t/red.txt" } },
        SelectionCase { "EveryWordInThePath", "red apple", { "/t/Red Apples/notes.txt" } },
        SelectionCase { "QuotesInTheWord", ": wd", { "/t/it's \"x.txt" } },
        SelectionCase {
            "WordIsCaseBlindForAscii", "RED", { "/t/Red Apples/notes.txt", "/t/red.txt" } },
        SelectionCase { "NoMatch", "zzz", {} }),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// No hint means no batch at all, unlike a query that runs and matches nothing, which reports an
// empty one.
TEST_F(CacheSearch, WithoutAHintReportsOnlyFinished)
{
    addRow("/t/a", 1, 1, 1);
    const auto d = searchFor("");
    EXPECT_EQ(d->batchCount(), 0u);
    EXPECT_EQ(d->finishedCount(), 1u);
}

// The word a would match the row, so it is the absent location that holds back the batch.
TEST_F(CacheSearch, WithoutALocationReportsOnlyFinished)
{
    addRow("/t/a", 1, 1, 1);
    auto query = std::make_shared<const QueryContainer>("a", std::nullopt);
    auto d = RecordingSearchDelegate::make();
    cache->search(query, d);
    ASSERT_TRUE(d->waitForFinished());
    EXPECT_EQ(d->batchCount(), 0u);
}

TEST_F(CacheSearch, NoMatchReportsAnEmptyBatchThenFinished)
{
    const auto d = searchFor("nothing");
    const auto reports = d->reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, RecordingSearchDelegate::Kind::results);
    EXPECT_TRUE(reports[0].results.empty());
    EXPECT_EQ(reports[0].source, cache);
    EXPECT_EQ(reports[1].kind, RecordingSearchDelegate::Kind::finished);
    EXPECT_EQ(reports[1].source, cache);
}

// The text /t/ is in all three paths. Sorting gives file, folder, unknown, not the order of
// adding, so index 0 is the plain file. The access date 7 is set by addRow.
TEST_F(CacheSearch, RowsBecomeStaleResults)
{
    addRow("/t/folder", 11, 12, 13, true);
    addRow("/t/file", 11, 12, 13, false);
    addRow("/t/unknown", 11, 12, 13, std::nullopt);
    const auto d = searchFor("/t/");
    auto results = d->allResults();
    ASSERT_EQ(results.size(), 3u);
    std::sort(results.begin(), results.end(),
        [](const SearchResult& a, const SearchResult& b) { return a.path < b.path; });
    EXPECT_EQ(results[0].isDirectory, false);
    EXPECT_EQ(results[1].isDirectory, true);
    EXPECT_EQ(results[2].isDirectory, std::nullopt);
    for (const auto& r : results) {
        EXPECT_TRUE(r.maybeStale);
        EXPECT_EQ(r.diskKey, key);
        EXPECT_EQ(r.modDate, 11);
        EXPECT_EQ(r.creationDate, 12);
        EXPECT_EQ(r.size, 13u);
        EXPECT_EQ(r.lastAccessDate, 7);
    }
}

// Rows are chosen by disk key, not by folder: /t/shared.txt lies in neither folder yet is reported
// for both. Its count still rises by one for the whole search, and the row with another key is
// neither reported nor counted.
TEST_F(CacheSearch, TwoFoldersOnOneVolumeReportEachRowTwiceAndCountOnce)
{
    addRow("/t/shared.txt", 1, 1, 1);
    addRow("/t/elsewhere.txt", 1, 1, 1, false, std::string("Other 1 ext4 0"));
    QTemporaryDir a;
    QTemporaryDir b;
    ASSERT_EQ(FSUtilities::keyForDisk(a.path().toStdString()), key);
    const auto d = searchFor("txt", { a.path().toStdString(), b.path().toStdString() });
    EXPECT_EQ(paths(*d), (std::vector<std::string> { "/t/shared.txt", "/t/shared.txt" }));
    EXPECT_EQ(countOf("/t/shared.txt"), 1);
    EXPECT_EQ(countOf("/t/elsewhere.txt"), 0);
}

// Each search replaces the set of ids, so one without a match empties it instead of keeping the
// previous ids.
TEST_F(CacheSearch, LastSearchResultsHoldTheReturnedIds)
{
    addRow("/t/one.txt", 1, 1, 1);
    addRow("/t/two.doc", 1, 1, 1);
    searchFor("one");
    std::unordered_set<std::string> ids;
    ResultsSQLCache::readWriteCacheQueue().sync([&] { ids = cache->lastSearchResults(); });
    EXPECT_EQ(ids, (std::unordered_set<std::string> { PathItem::makeId(key, "/t/one.txt") }));
    searchFor("nothing");
    ResultsSQLCache::readWriteCacheQueue().sync([&] { ids = cache->lastSearchResults(); });
    EXPECT_TRUE(ids.empty());
}

// -2500 ms is -2.5 s and becomes -2, where rounding down would give -3; 2500 ms becomes 2. The
// statement needs no location, but empty text gives no statement.
TEST(CacheSelectionStatement, TruncatesDatesTowardZero)
{
    CommandCreatorTable creators;
    creators.insert("neg", testsupport::fakeCreator([](FakeCommand& c) {
        c.hints = [](QuerySearchArguments& a) {
            a.modificationDate = DateRange { QDateTime::fromMSecsSinceEpoch(-2500, Qt::UTC),
                QDateTime::fromMSecsSinceEpoch(2500, Qt::UTC) };
        };
    }));
    const testsupport::ScopedLanguage scoped("neg neg\n", {}, creators);
    const auto selection
        = ResultsSQLCacheSearch::createSQLQuery(QueryContainer(": neg", std::nullopt));
    ASSERT_TRUE(selection);
    ASSERT_EQ(selection->arguments.size(), 2u);
    EXPECT_EQ(selection->arguments[0].integer(), -2);
    EXPECT_EQ(selection->arguments[1].integer(), 2);
    EXPECT_FALSE(ResultsSQLCacheSearch::createSQLQuery(QueryContainer("", std::nullopt)));
}

} // namespace
