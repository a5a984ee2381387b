/*
 * Checks a search engine that asks a volume catalog for matches and walks the folders itself where
 * the catalog answers ENOTSUP. A test builds a query, often swaps the engine's catalogSearch or
 * listDirectory function for a scripted one, runs the search to its end and then reads what a
 * recording delegate collected. The fixture shares one fake clock, delegate and engine; a test
 * that searches more than once makes a new delegate and engine for each search. The scripted
 * functions run inside the search, so they can move the clock or ask for a stop at an exact point.
 * The later tests cover the walk alone and then compare both ways on one generated tree.
 */
#include "Dragnet/engines/SearchFileSystem.h"

#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/language/QueryContainer.h"
#include "FakeClock.h"
#include "FakeVolumeLayout.h"
#include "Platform/Services.h"
#include "Platform/fs/MountTable.h"
#include "RecordingSearchDelegate.h"
#include "TempTree.h"
#include "UnreadableFolder.h"
#include "tools/treegen/TreeGenerator.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::CatalogMatch;
using platform::CatalogSearchBlock;
using platform::CatalogSearchState;
using testsupport::RecordingSearchDelegate;
using trawler::QueryContainer;
using trawler::QueryContainerPtr;
using trawler::SearchFileSystem;
using trawler::SearchLocation;
using trawler::SearchLocationType;
using trawler::SearchResult;
using Kind = RecordingSearchDelegate::Kind;

platform::Services withClock(std::shared_ptr<platform::Clock> clock)
{
    platform::Services services;
    services.clock = std::move(clock);
    return services;
}

// Builds the immutable query that the engine shares. With no folders the query has no location at
// all; otherwise the first folder names the location and the full list goes with it. The optional
// adjust step runs last, while the query can still be changed, so it overrides what was parsed
// from the text.
QueryContainerPtr queryIn(const QString& text, std::vector<std::string> folders,
    const std::function<void(QueryContainer&)>& adjust = {})
{
    QueryContainer query(text,
        folders.empty()
            ? std::optional<SearchLocation>()
            : SearchLocation(SearchLocationType::singleLocation(folders.front()), folders));
    if (adjust)
        adjust(query);
    return std::make_shared<const QueryContainer>(std::move(query));
}

// Makes a catalog entry with recognisable values that need not agree with the disk. The second
// number of each time pair must not reach the results: { 1000, 900 } is expected back as a modDate
// of 1000.
CatalogMatch match(const std::string& path, bool isDirectory = false, std::uint64_t size = 7)
{
    CatalogMatch made;
    made.path = path;
    made.isDirectory = isDirectory;
    made.totalSize = size;
    made.modifyTime = { 1000, 900 };
    made.createTime = { 900, 1 };
    made.accessTime = { 1100, 0 };
    return made;
}

// A catalog that answers from a script: one step per call, each with the matches it returns, the
// result, and what happens before it returns. Records the blocks and options it was called with.
struct ScriptedCatalog {
    struct Step {
        Step(std::vector<CatalogMatch> matches, int result, std::function<void()> before = {})
            : matches(std::move(matches))
            , result(result)
            , before(std::move(before))
        {
        }
        std::vector<CatalogMatch> matches;
        int result = 0;
        std::function<void()> before;
    };
    // Path and block are copied, because the references passed to the catalog function need not
    // outlive the call.
    struct Call {
        std::string path;
        CatalogSearchBlock block;
        std::uint32_t options = 0;
    };

    std::vector<Step> steps;
    std::mutex mutex;
    std::vector<Call> calls;

    // The returned function keeps a pointer to this object, so the object must live until the
    // search has finished.
    SearchFileSystem::CatalogSearchFunction function()
    {
        return [this](const std::string& path, const CatalogSearchBlock& block,
                   std::vector<CatalogMatch>& matches, std::uint32_t options, CatalogSearchState&) {
            // The lock is held while the step's own action runs too, so such an action must not
            // lock this mutex.
            std::lock_guard lock(mutex);
            calls.push_back({ path, block, options });
            // The position in the script is the number of calls made so far: the first call uses
            // step 0. Clearing calls therefore rewinds the script for another search.
            const std::size_t index = calls.size() - 1;
            // Past the end of the script the catalog refuses, which is also the answer that sends
            // the engine to the walk. Tests that count calls would notice an unplanned one.
            if (index >= steps.size())
                return ENOTSUP;
            if (steps[index].before)
                steps[index].before();
            matches = steps[index].matches;
            return steps[index].result;
        };
    }
};

class SearchFileSystemTest : public ::testing::Test {
protected:
    SearchFileSystemTest()
        : clock(std::make_shared<testsupport::FakeClock>())
        , scoped(withClock(clock))
        , delegate(RecordingSearchDelegate::make())
        , engine(std::make_shared<SearchFileSystem>())
    {
    }

    // Runs one search to its finished report.
    void run(const QueryContainerPtr& query)
    {
        engine->search(query, delegate);
        // The reports come from another thread, so nothing may be read from the delegate before
        // this wait ends. A failed assertion here leaves only this helper, and the calling test
        // goes on.
        ASSERT_TRUE(delegate->waitForFinished());
    }

    // Paths without duplicates, so a test that cares about repeats must count allResults()
    // instead. With a folder given, that prefix and its slash are cut off: below "/t/x",
    // "/t/x/a.txt" becomes "a.txt". Each result must then lie below that folder.
    std::set<std::string> foundPaths(const std::string& below = {}) const
    {
        std::set<std::string> paths;
        for (const SearchResult& result : delegate->allResults())
            paths.insert(below.empty() ? result.path : result.path.substr(below.size() + 1));
        return paths;
    }

    // Checks the shape every search must have: batches, then exactly one finished report (for
    // the engine and the query), all from one thread that is not the caller's.
    void expectWellFormed(const QueryContainerPtr& query)
    {
        const auto reports = delegate->reports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().kind, Kind::finished);
        EXPECT_EQ(reports.back().query, query);
        EXPECT_EQ(reports.back().source.get(), engine.get());
        EXPECT_EQ(delegate->finishedCount(engine.get()), 1);
        EXPECT_EQ(delegate->batchesAfterFinished(), 0);
        for (const auto& report : reports) {
            EXPECT_EQ(report.thread, reports.front().thread);
            EXPECT_NE(report.thread, std::this_thread::get_id());
            if (report.kind == Kind::results) {
                EXPECT_EQ(report.source.get(), engine.get());
            }
        }
    }

    // Folders that exist, so their file system can be asked about; the scripted catalogs report
    // matches below them that need not exist.
    std::string at(const std::string& relative) const { return data.path(relative); }

    // Members are built in this order. The clock has to exist before it is installed by scoped,
    // and the engine comes after both, so the fake clock is already in place when the engine is
    // made.
    testsupport::TempTree data { "in/", "out/", "in2/", "a/", "b/" };
    std::shared_ptr<testsupport::FakeClock> clock;
    platform::ScopedServices scoped;
    std::shared_ptr<RecordingSearchDelegate> delegate;
    std::shared_ptr<SearchFileSystem> engine;
};

TEST_F(SearchFileSystemTest, FindsMatchesBelowTheLocationWithTheCatalog)
{
    // A trailing slash makes a folder, and the text after "=" is the file's content. The word is
    // looked for in any letter case and inside longer words, as in "misreported".
    // "Reports/notes.md" must stay out, since only its folder holds the word.
    testsupport::TempTree tree({ "Reports/", "Reports/q1 REPORT.txt=hello", "Reports/notes.md",
        "old/misreported.pdf", "other.txt" });
    const auto query = queryIn("report", { tree.path() });
    run(query);
    expectWellFormed(query);
    EXPECT_EQ(foundPaths(tree.path()),
        (std::set<std::string> { "Reports", "Reports/q1 REPORT.txt", "old/misreported.pdf" }));
    const std::string diskKey = trawler::FSUtilities::keyForDisk(tree.path());
    for (const SearchResult& result : delegate->allResults()) {
        EXPECT_EQ(result.diskKey, diskKey);
        EXPECT_FALSE(result.maybeStale);
        EXPECT_GT(result.modDate, 0);
        if (result.path.ends_with(".txt")) {
            EXPECT_EQ(result.isDirectory, false);
            // The content "hello" is five bytes long, while a folder is expected to report size 0
            // whatever the file system says of it.
            EXPECT_EQ(result.size, 5u);
        } else if (result.path.ends_with("Reports")) {
            EXPECT_EQ(result.isDirectory, true);
            EXPECT_EQ(result.size, 0u);
        }
    }
}

// A receiver that needs no sizes or dates gets the same items with them unread: the walk stats
// nothing for them. One that needs them gets them read.
TEST_F(SearchFileSystemTest, SizesAndDatesAreReadOnlyForAReceiverThatNeedsThem)
{
    testsupport::TempTree tree(
        { "Reports/", "Reports/q1 REPORT.txt=hello", "old/misreported.pdf", "other.txt" });
    for (const QString& text : { QStringLiteral("report"), QStringLiteral("*") }) {
        std::map<bool, std::map<std::string, SearchResult>> found;
        for (const bool needed : { true, false }) {
            SCOPED_TRACE(text.toStdString() + (needed ? " needed" : " not needed"));
            // The wish for sizes and dates belongs to the delegate, so each pass needs a new one,
            // and a new engine whose catalog function has not been wrapped yet.
            delegate = RecordingSearchDelegate::make();
            delegate->needsSizesAndDates = needed;
            engine = std::make_shared<SearchFileSystem>();
            // Serves only as storage for the calls; its script stays empty because the wrapper
            // below passes each call on to the real catalog.
            ScriptedCatalog recorded;
            // Copied before the member is replaced; calling the member from inside the wrapper
            // would make it call itself.
            const auto real = engine->catalogSearch;
            engine->catalogSearch = [&](const std::string& path, const CatalogSearchBlock& block,
                                        std::vector<CatalogMatch>& matches, std::uint32_t options,
                                        CatalogSearchState& state) {
                recorded.calls.push_back({ path, block, options });
                return real(path, block, matches, options, state);
            };
            const auto query = queryIn(text, { tree.path() });
            run(query);
            expectWellFormed(query);
            ASSERT_FALSE(recorded.calls.empty());
            // The wish must already show in the request to the catalog, not just in results whose
            // values were left out afterwards.
            EXPECT_EQ(recorded.calls.front().block.readAttributes, needed);
            for (const SearchResult& result : delegate->allResults()) {
                EXPECT_EQ(result.hasAttributes, needed);
                found[needed][result.path] = result;
            }
        }
        // Equal counts plus the lookup of each path with at(), which throws for a missing key,
        // show that both passes found the same items.
        ASSERT_EQ(found[true].size(), found[false].size());
        for (const auto& [path, result] : found[false]) {
            const SearchResult& read = found[true].at(path);
            EXPECT_EQ(result.isDirectory, read.isDirectory);
            EXPECT_EQ(result.diskKey, read.diskKey);
            EXPECT_EQ(result.size, 0u);
            EXPECT_EQ(result.modDate, 0);
            if (path.ends_with("REPORT.txt")) {
                EXPECT_EQ(read.size, 5u);
            }
            EXPECT_GT(read.modDate, 0);
        }
    }
}

// Covers two ways to find nothing: a query without a location, and a word that no item holds. Both
// must give exactly two reports, so a receiver can rely on a batch before the finished report.
TEST_F(SearchFileSystemTest, NothingToSearchStillSendsOneEmptyBatchThenFinished)
{
    testsupport::TempTree tree({ "a.txt" });
    for (const auto& query : { queryIn("report", {}), queryIn("zzz", { tree.path() }) }) {
        SCOPED_TRACE(query->baseString.toStdString());
        delegate = RecordingSearchDelegate::make();
        engine = std::make_shared<SearchFileSystem>();
        run(query);
        expectWellFormed(query);
        const auto reports = delegate->reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].kind, Kind::results);
        EXPECT_TRUE(reports[0].results.empty());
    }
}

// The engine filters what the catalog returns. "in2/report.txt" shows that the location is
// compared by whole folder names, since "in" is a plain text prefix of "in2", and "in/notes.txt"
// shows that the words are tested again.
TEST_F(SearchFileSystemTest, ReportStepTestsLocationAndWords)
{
    ScriptedCatalog catalog;
    catalog.steps = { { { match(at("in/report.txt")), match(at("out/report.txt")),
                            match(at("in2/report.txt")), match(at("in/notes.txt")) },
        0 } };
    engine->catalogSearch = catalog.function();
    auto query = queryIn("report", { at("in") });
    run(query);
    EXPECT_EQ(foundPaths(), (std::set<std::string> { at("in/report.txt") }));

    // Without the path test every match of the catalog passes.
    catalog.calls.clear();
    delegate = RecordingSearchDelegate::make();
    engine = std::make_shared<SearchFileSystem>();
    engine->catalogSearch = catalog.function();
    // Only the location test is switched off here. "in/notes.txt" is still missing from the
    // expected set because the word test stays on.
    query = queryIn("report", { at("in") },
        [](QueryContainer& q) { q.querySearchArguments.checkPathForResults = false; });
    run(query);
    EXPECT_EQ(foundPaths(),
        (std::set<std::string> {
            at("in/report.txt"), at("out/report.txt"), at("in2/report.txt") }));
    for (const SearchResult& result : delegate->allResults()) {
        EXPECT_EQ(result.size, 7u);
        EXPECT_EQ(result.modDate, 1000);
        EXPECT_EQ(result.creationDate, 900);
        EXPECT_EQ(result.lastAccessDate, 1100);
    }
}

// Where the volume of the location cannot be examined, the sizes still come with the matches,
// read by the walk's own threads: the engine's one thread stats nothing.
TEST_F(SearchFileSystemTest, SizesComeWithTheMatchesWhereTheVolumeCannotBeExamined)
{
    // The sizes given to the catalog's matches differ from the disk on purpose: the kept file
    // really has 5 bytes but is reported with 999, and the second file does not exist. Getting 999
    // and 998 back proves that the values came with the matches. The folder's 96 must turn into 0.
    testsupport::TempTree files({ "report kept.txt=12345", "report folder/" });
    ScriptedCatalog catalog;
    catalog.steps = { { { match(files.path("report kept.txt"), false, 999),
                            match(files.path("report gone.txt"), false, 998),
                            match(files.path("report folder"), true, 96) },
        0 } };
    engine->catalogSearch = catalog.function();
    // The matches lie outside this location, so the path test has to be off for them to get
    // through.
    run(queryIn("report", { "/nonexistent-volume/trawler" },
        [](QueryContainer& q) { q.querySearchArguments.checkPathForResults = false; }));
    EXPECT_TRUE(catalog.calls.at(0).block.returnTotalSize);
    std::map<std::string, std::uint64_t> sizes;
    for (const SearchResult& result : delegate->allResults())
        sizes[result.path] = result.size;
    EXPECT_EQ(sizes,
        (std::map<std::string, std::uint64_t> { { files.path("report kept.txt"), 999 },
            { files.path("report gone.txt"), 998 }, { files.path("report folder"), 0 } }));
}

// Each case checks which single criterion is sent to the catalog and which options go with the
// first call and the two that continue it.
TEST_F(SearchFileSystemTest, CriterionAndOptionsOfEachCall)
{
    // The extra milliseconds must be dropped at both ends: 1000000.7 s becomes the lower bound
    // 1000000, and 2000000.9 s becomes the upper bound 2000000, not 2000001.
    const QDateTime from = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC).addMSecs(700);
    const QDateTime to = QDateTime::fromSecsSinceEpoch(2000000, Qt::UTC).addMSecs(900);
    struct Case {
        const char* name;
        QString text;
        std::function<void(QueryContainer&)> adjust;
        platform::CatalogCriterion criterion;
        std::vector<std::uint32_t> options;
    };
    // A word is preferred over dates when both are present. The first call's options are one
    // higher than those of the calls that continue it, 15 then 14, and a search by size, which can
    // only match files, uses 11 then 10.
    const std::vector<Case> cases = {
        { "word and dates: the word", "report",
            [&](QueryContainer& q) {
                q.querySearchArguments.modificationDate = trawler::DateRange { from, to };
            },
            platform::CatalogCriterion::name, { 15, 14, 14 } },
        { "dates alone", "",
            [&](QueryContainer& q) {
                q.querySearchArguments.word.reset();
                q.querySearchArguments.creationDate = trawler::DateRange { from, to };
            },
            platform::CatalogCriterion::creationTime, { 15, 14, 14 } },
        { "sizes alone: files only", "",
            [](QueryContainer& q) {
                q.querySearchArguments.word.reset();
                q.querySearchArguments.fileSize = trawler::ByteCountRange { 10, 20 };
            },
            platform::CatalogCriterion::dataLength, { 11, 10, 10 } },
        { "no hint: everything", "", [](QueryContainer& q) { q.querySearchArguments.word.reset(); },
            platform::CatalogCriterion::none, { 15, 14, 14 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCatalog catalog;
        // EAGAIN means that the catalog has more to give, so two of them followed by 0 lead to
        // exactly three calls.
        catalog.steps = { { {}, EAGAIN }, { {}, EAGAIN }, { {}, 0 } };
        delegate = RecordingSearchDelegate::make();
        engine = std::make_shared<SearchFileSystem>();
        engine->catalogSearch = catalog.function();
        // The adjust functions hold references to the two dates above, which is fine because the
        // query is built and the search ended inside this loop.
        run(queryIn(c.text, { data.path() }, c.adjust));
        ASSERT_EQ(catalog.calls.size(), c.options.size());
        for (std::size_t i = 0; i < c.options.size(); ++i) {
            EXPECT_EQ(catalog.calls[i].options, c.options[i]) << i;
            EXPECT_EQ(catalog.calls[i].path, data.path());
            EXPECT_EQ(catalog.calls[i].block.maxMatches, 10000u);
            EXPECT_EQ(catalog.calls[i].block.timeLimit, 60.0);
        }
        const CatalogSearchBlock& block = catalog.calls[0].block;
        EXPECT_EQ(block.criterion, c.criterion);
        if (c.criterion == platform::CatalogCriterion::name) {
            EXPECT_EQ(block.nameWord, "report");
        }
        if (c.criterion == platform::CatalogCriterion::creationTime) {
            EXPECT_EQ(block.lowerBound, 1000000);
            EXPECT_EQ(block.upperBound, 2000000);
        }
        if (c.criterion == platform::CatalogCriterion::dataLength) {
            EXPECT_EQ(block.lowerBound, 10);
            EXPECT_EQ(block.upperBound, 20);
        }
    }
}

// Follows one search through all four kinds of answer. EAGAIN continues, EBUSY begins the same
// folder again, 0 ends the first folder, and EIO ends the second with an error report. The error
// does not break the search: it still closes with one finished report.
TEST_F(SearchFileSystemTest, BusyCatalogStartsOverAndErrorsAreReported)
{
    ScriptedCatalog catalog;
    catalog.steps = {
        { { match(at("a/report 1")) }, EAGAIN }, { {}, EBUSY },
        { { match(at("a/report 1")), match(at("a/report 2")) }, 0 },
        { { match(at("b/report 3")) }, EIO }, // the second folder fails at once
    };
    engine->catalogSearch = catalog.function();
    const auto query = queryIn("report", { at("a"), at("b") });
    run(query);
    expectWellFormed(query);
    ASSERT_EQ(catalog.calls.size(), 4u);
    EXPECT_EQ(catalog.calls[1].options, 14u);
    EXPECT_EQ(catalog.calls[2].options, 15u) << "after EBUSY the next call starts over";
    EXPECT_EQ(catalog.calls[3].options, 15u);
    EXPECT_EQ(catalog.calls[3].path, at("b"));
    // Repeats after a restart reach the manager, which drops them; a failing call's entries don't.
    EXPECT_EQ(delegate->allResults().size(), 3u);
    const auto errors = delegate->reportsOfKind(Kind::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errorNumber, EIO);
    EXPECT_EQ(errors[0].path, at("b"));
}

// Each step moves the clock before its matches are returned, so the engine decides about a batch
// at the time after the call. No real time has to pass.
TEST_F(SearchFileSystemTest, PacingFollowsTheEngineClock)
{
    ScriptedCatalog catalog;
    catalog.steps = {
        { { match(at("report 1")) }, EAGAIN, [&] { clock->advance(0.05); } },
        { { match(at("report 2")) }, EAGAIN, [&] { clock->advance(0.10); } },
        { { match(at("report 3")) }, EAGAIN, [&] { clock->advance(0.05); } },
        { { match(at("report 4")) }, EAGAIN, [&] { clock->advance(2.0); } },
        { { match(at("report 5")) }, EAGAIN, [&] { clock->advance(0.5); } },
        { { match(at("report 6")) }, 0, [&] { clock->advance(0.6); } },
    };
    engine->catalogSearch = catalog.function();
    run(queryIn("report", { data.path() }));
    std::vector<std::size_t> sizes;
    for (const auto& report : delegate->reportsOfKind(Kind::results))
        sizes.push_back(report.results.size());
    // 0.05 s: kept; 0.15 s: flushed with the first; 0.20 s: too soon; 2.20 s: flushed;
    // 2.70 s: within the slow second; 3.30 s: flushed; then the last, empty batch.
    EXPECT_EQ(sizes, (std::vector<std::size_t> { 2, 2, 2, 0 }));
}

TEST_F(SearchFileSystemTest, ABatchIsHandedOnOnceItHoldsTheMostItemsWhateverTheClock)
{
    // The clock never moves: only the number of items hands a batch on before the end.
    const auto calls = [&](std::size_t first) {
        // Numbers the items from the given start, so the three calls return different paths and no
        // item could be taken for a repeat.
        std::vector<platform::CatalogMatch> matches;
        for (std::size_t index = first; index < first + SearchFileSystem::maxMatchesPerCall;
             ++index)
            matches.push_back(match(at("in/item " + std::to_string(index))));
        return matches;
    };
    constexpr std::size_t perCall = SearchFileSystem::maxMatchesPerCall;
    // The script below depends on this ratio. If either constant changes, the build stops here
    // instead of the expected batch sizes failing without a clear reason.
    static_assert(SearchFileSystem::maxItemsPerBatch == 2 * perCall);
    ScriptedCatalog catalog;
    catalog.steps = { { calls(0), EAGAIN }, { calls(perCall), EAGAIN }, { calls(2 * perCall), 0 } };
    engine->catalogSearch = catalog.function();
    run(queryIn("item", { data.path() }));
    std::vector<std::size_t> sizes;
    for (const auto& report : delegate->reportsOfKind(Kind::results))
        sizes.push_back(report.results.size());
    // The first call fills half a batch and is kept, the second reaches the limit and hands the
    // batch on, and the third is left for the closing batch. That one is not empty here, so no
    // extra batch follows.
    EXPECT_EQ(sizes, (std::vector<std::size_t> { 2 * perCall, perCall }));
}

TEST_F(SearchFileSystemTest, StopEndsTheCatalogSearchBetweenCalls)
{
    ScriptedCatalog catalog;
    catalog.steps = {
        { { match(at("a/report 1")), match(at("a/report 2")) }, EAGAIN },
        { { match(at("a/report 3")) }, EAGAIN, [&] { delegate->setShouldStop(true); } },
        { { match(at("a/report 4")) }, 0 },
    };
    engine->catalogSearch = catalog.function();
    const auto query = queryIn("report", { at("a"), at("b") });
    run(query);
    expectWellFormed(query);
    EXPECT_EQ(catalog.calls.size(), 2u) << "no further call, no second folder";
    EXPECT_EQ(foundPaths(), (std::set<std::string> { at("a/report 1"), at("a/report 2") }));
}

// The walk replaces the catalog where the file system refuses it.
class SearchFileSystemWalkTest : public SearchFileSystemTest {
protected:
    void SetUp() override { engine->catalogSearch = refuse(); }
    static SearchFileSystem::CatalogSearchFunction refuse()
    {
        // Accepts whatever arguments the catalog function gets and leaves the list of matches
        // untouched.
        return [](auto&&...) { return ENOTSUP; };
    }
};

// Two rules are told apart. Skipped paths are full paths, so "Volumes" directly below the root is
// passed over while "deep/Volumes" is searched. The backup folder is skipped by its name, here one
// level down inside "b".
TEST_F(SearchFileSystemWalkTest, SkipsOtherVolumesAndBackups)
{
    testsupport::TempTree tree({ "report.txt", "Volumes/report a.txt", "Network/report b.txt",
        "deep/Volumes/report c.txt", "deep/Network/x/report d.txt",
        "b/Backups.backupdb/Mac/Latest/report e.txt", "b/report f.txt" });
    platform::Services fake;
    fake.volumeLayout = std::make_shared<testsupport::FakeVolumeLayout>();
    // Adds the fake volume layout for this test only and is destroyed before the fixture's own
    // services.
    platform::ScopedServices layout(fake);
    const std::string root = tree.path();
    run(queryIn("report", { root },
        [](QueryContainer& q) { q.querySearchArguments.checkPathForResults = false; }));
    EXPECT_EQ(foundPaths(root),
        (std::set<std::string> { "report.txt", "deep/Volumes/report c.txt",
            "deep/Network/x/report d.txt", "b/report f.txt" }));
    EXPECT_EQ(
        engine->skipPaths(), (std::vector<std::string> { root + "/Volumes", root + "/Network" }));
    EXPECT_EQ(engine->skipIncludes(), std::vector<std::string> { "Backups.backupdb" });
}

// Mounting needs rights that the test may lack. Without them "mnt" stays a plain empty folder, and
// the test still checks the fixed kernel trees.
TEST_F(SearchFileSystemWalkTest, LinuxLayoutSkipsKernelTreesAndMountPoints)
{
    testsupport::TempTree tree({ "report.txt", "mnt/" });
    const bool mounted = ::mount("tmpfs", tree.path("mnt").c_str(), "tmpfs", 0, "size=1m") == 0;
    // Added after mounting, so that the file lies on the mounted volume and not in the folder
    // beneath it.
    if (mounted)
        tree.add("mnt/report inside.txt");
    run(queryIn("report", { tree.path() }));
    // Taken off before the checks, so the temporary tree can be removed again; MNT_DETACH does
    // this even while something still uses the mount.
    if (mounted)
        ::umount2(tree.path("mnt").c_str(), MNT_DETACH);
    EXPECT_EQ(foundPaths(tree.path()), std::set<std::string> { "report.txt" });
    auto expected = std::vector<std::string> { "/proc", "/sys", "/dev", "/run" };
    if (mounted)
        expected.push_back(tree.path("mnt"));
    EXPECT_EQ(engine->skipPaths(), expected);
}

// Treats two failures differently. A listing that carries an error number is reported but still
// used, so the walk even goes on into "a/b"; one that is missing altogether hides "c" without a
// report.
TEST_F(SearchFileSystemWalkTest, ListingErrorsAreReportedWithTheirPath)
{
    testsupport::TempTree tree({ "a/report 1.txt", "a/b/report 2.txt", "c/report 3.txt" });
    const std::string root = tree.path();
    const auto real = engine->listDirectory;
    engine->listDirectory
        = [&](platform::DirectoryStream& folder,
              const std::string& path) -> std::optional<trawler::DirectoryIterator::Listing> {
        if (path == root + "/c")
            return std::nullopt; // no listing buffer: passed over silently
        auto listing = real(folder, path);
        if (listing && path == root + "/a")
            listing->first = EIO; // failed part-way: what was read is still used
        return listing;
    };
    run(queryIn("report", { root }));
    EXPECT_EQ(foundPaths(root), (std::set<std::string> { "a/report 1.txt", "a/b/report 2.txt" }));
    const auto errors = delegate->reportsOfKind(Kind::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errorNumber, EIO);
    EXPECT_EQ(errors[0].path, root + "/a");
}

namespace {

    // Removes the tree below the open folder `fd` by names, as paths past PATH_MAX cannot be.
    void removeBelow(int fd)
    {
        // The stream takes over the descriptor it is given and closes it at the end, so it gets a
        // duplicate and the caller keeps `fd`.
        DIR* folder = ::fdopendir(::dup(fd));
        if (!folder)
            return;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // Opening as a folder also serves as the type test: it fails for files, and for
            // symbolic links because of O_NOFOLLOW, so a link is removed itself and its target is
            // left alone.
            const int child
                = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                // A folder can only be removed once it is empty, so its contents go first. Each
                // level keeps its descriptors open during the recursion, about two per level.
                removeBelow(child);
                ::close(child);
                ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
            } else {
                ::unlinkat(fd, name.c_str(), 0);
            }
        }
        ::closedir(folder);
    }

    // Makes an empty file by its name within an open folder, so the length of the full path does
    // not matter.
    void makeFile(int folder, const char* name)
    {
        ::close(::openat(folder, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }

} // namespace

TEST_F(SearchFileSystemWalkTest, FindsItemsWhosePathsAreLongerThanAPathMayBe)
{
    // 120 folders of 60 characters: paths of over 7,000 bytes, and a chain deeper than the
    // descriptors the walk keeps open. A side folder deep down is entered after the chain below
    // it, when its own descriptor has been let go and found again.
    testsupport::TempTree tree({ "top/report top.txt" });
    const std::string root = tree.path();
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(rootFd, 0);
    const std::string name(60, 'n');
    std::string relative;
    int folder = ::dup(rootFd);
    constexpr int depth = 120;
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0700), 0);
        // Level 0 works in the root itself, so at level 100 the open folder lies 100 names down.
        // The path of the side folder is rebuilt below with the same count.
        if (level == 100) {
            ASSERT_EQ(::mkdirat(folder, "side", 0700), 0);
            const int side = ::openat(folder, "side", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            makeFile(side, "report side.txt");
            ::close(side);
        }
        // The next folder is opened relative to the current one before that is closed, so the long
        // path is never passed to the system as a whole.
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
        ASSERT_GE(folder, 0);
        relative += (relative.empty() ? "" : "/") + name;
    }
    makeFile(folder, "report deep.txt");
    ::close(folder);

    std::string sideParent;
    for (int level = 0; level < 100; ++level)
        sideParent += name + "/";
    run(queryIn("report", { root }));
    // Done before the checks, while the root descriptor is still open, so the deep chain is gone
    // even if an expectation fails.
    removeBelow(rootFd);
    ::close(rootFd);

    EXPECT_EQ(foundPaths(root),
        (std::set<std::string> { "top/report top.txt", relative + "/report deep.txt",
            sideParent + "side/report side.txt" }));
    EXPECT_TRUE(delegate->reportsOfKind(Kind::error).empty());
}

TEST_F(SearchFileSystemWalkTest, ReportsEveryFolderItCannotOpen)
{
    testsupport::TempTree tree(
        { "a/report 1.txt", "locked/report 2.txt", "a/locked/report 3.txt" });
    const std::string root = tree.path();
    testsupport::UnreadableFolder first(tree.path("locked"));
    testsupport::UnreadableFolder second(tree.path("a/locked"));
    if (!first.usable() || !second.usable())
        GTEST_SKIP() << "cannot make a folder unreadable here";
    run(queryIn("report", { root }));
    EXPECT_EQ(foundPaths(root), std::set<std::string> { "a/report 1.txt" });
    // Collected in a set because the order in which the walk meets the two locked folders does not
    // matter.
    std::set<std::pair<int, std::string>> errors;
    for (const auto& error : delegate->reportsOfKind(Kind::error))
        errors.insert({ error.errorNumber, error.path });
    EXPECT_EQ(errors,
        (std::set<std::pair<int, std::string>> {
            { EACCES, root + "/locked" }, { EACCES, root + "/a/locked" } }));
}

// Uses the engine's real catalog function. On a file system without catalog support the engine
// would walk instead and the test would prove nothing about the catalog, so it is skipped there.
TEST_F(SearchFileSystemTest, TheCatalogRoadReportsEveryFolderItCannotList)
{
    testsupport::TempTree tree({ "a/report 1.txt", "locked/report 2.txt" });
    const std::string root = tree.path();
    const auto mount = platform::MountTable::mountForPath(root);
    if (!mount || !platform::CatalogSearch::supportsFileSystemType(mount->fsType))
        GTEST_SKIP() << "the temporary folder is not on a file system the catalog searches";
    testsupport::UnreadableFolder locked(tree.path("locked"));
    if (!locked.usable())
        GTEST_SKIP() << "cannot make a folder unreadable here";
    run(queryIn("report", { root }));
    EXPECT_EQ(foundPaths(root), std::set<std::string> { "a/report 1.txt" });
    const auto errors = delegate->reportsOfKind(Kind::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errorNumber, EACCES);
    EXPECT_EQ(errors[0].path, root + "/locked");
}

TEST_F(SearchFileSystemWalkTest, StopDuringTheWalkKeepsWhatCameBefore)
{
    testsupport::TempTree tree(
        { "report 0.txt", "a/report 1.txt", "a/sub/report 2.txt", "b/report 3.txt" });
    const std::string root = tree.path();
    const auto real = engine->listDirectory;
    std::vector<std::string> listed;
    engine->listDirectory = [&](platform::DirectoryStream& folder, const std::string& path) {
        listed.push_back(path);
        // The root is listed without a stop, so "report 0.txt" is already found. The stop comes
        // with the first subfolder, whichever of "a" and "b" that is, and the contents of that
        // folder must not be reported.
        if (path != root)
            delegate->setShouldStop(true); // while the first subfolder is being listed
        return real(folder, path);
    };
    const auto query = queryIn("report", { root });
    run(query);
    expectWellFormed(query);
    EXPECT_EQ(listed.size(), 2u) << "no folder entered after the stop";
    EXPECT_EQ(foundPaths(root), std::set<std::string> { "report 0.txt" });
    const auto batches = delegate->reportsOfKind(Kind::results);
    ASSERT_EQ(batches.size(), 1u);
}

// Both roads give the same results on the same generated tree, and what the plan says is there.
TEST_F(SearchFileSystemTest, CatalogAndWalkAgreeOnAGeneratedTree)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // The fixed seed gives the same tree in each run, so a difference between the two roads can be
    // repeated.
    const auto plan = treegen::TreePlan::make({ .entries = 20000, .seed = 21 });
    ASSERT_TRUE(plan.write(root));
    const std::string word = treegen::TreePlan::vocabulary()[7];
    auto lowered = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), ::tolower);
        return text;
    };
    // The catalog matches names; the walk matches whole paths, and the search manager's filters
    // later keep the names. So both roads must agree on the entries whose names hold the word.
    std::map<std::string, treegen::PlannedEntry> expected;
    plan.forEachEntry([&](const treegen::PlannedEntry& entry) {
        if (lowered(entry.name).find(word) != std::string::npos)
            expected[root + "/" + entry.relativePath] = entry;
    });
    // Guards against an empty comparison: with few or no expected entries, agreement would say
    // little.
    ASSERT_GT(expected.size(), 50u);

    std::map<std::string, std::map<std::string, SearchResult>> byRoad;
    for (const bool walk : { false, true }) {
        delegate = RecordingSearchDelegate::make();
        engine = std::make_shared<SearchFileSystem>();
        if (walk)
            engine->catalogSearch = [](auto&&...) { return ENOTSUP; };
        run(queryIn(QString::fromStdString(word), { root }));
        for (const SearchResult& result : delegate->allResults()) {
            EXPECT_NE(lowered(result.path).find(word), std::string::npos) << result.path;
            const std::string name = result.path.substr(result.path.rfind('/') + 1);
            // A file whose folder holds the word but whose own name does not is allowed from the
            // walk only, and is left out of the comparison.
            if (lowered(name).find(word) == std::string::npos) {
                EXPECT_TRUE(walk) << "the catalog matches names only: " << result.path;
                continue;
            }
            // emplace() refuses a path that is already there, so this also checks that neither
            // road reports an item twice.
            EXPECT_TRUE(byRoad[walk ? "walk" : "catalog"].emplace(result.path, result).second)
                << result.path;
        }
    }
    for (const auto& [road, found] : byRoad) {
        SCOPED_TRACE(road);
        // With equal counts, finding each expected path below also rules out unexpected extra
        // ones.
        ASSERT_EQ(found.size(), expected.size());
        for (const auto& [path, entry] : expected) {
            const auto result = found.find(path);
            ASSERT_NE(result, found.end()) << path;
            EXPECT_EQ(result->second.isDirectory, entry.isDirectory);
            // The plan's size and time are compared for files only; a folder's size is reported as
            // 0, and its time changes when entries are written into it.
            if (!entry.isDirectory) {
                EXPECT_EQ(result->second.size, entry.size);
                EXPECT_EQ(result->second.modDate, entry.modTime);
            }
            // Creation dates and disk keys are not compared with the plan, so the walk's values
            // are the reference for the catalog's.
            const SearchResult& other = byRoad["walk"].at(path);
            EXPECT_EQ(result->second.creationDate, other.creationDate);
            EXPECT_EQ(result->second.diskKey, other.diskKey);
        }
    }
}

} // namespace
