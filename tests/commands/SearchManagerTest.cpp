/*
 * Checks how SearchManager starts a set of sources for a query, merges their batches and tells one
 * delegate the items, errors and end. Fake sources report, fail and finish only when a test makes
 * them; the test then waits until the manager's return queue is idle, or for the end, and compares
 * what the recording delegate and the two result sinks received. Fake sources hold on to their
 * handler until release(), which decides how long a manager lives. Two tests drive SeenPaths, the
 * store of paths behind de-duplication and expansion, without a manager.
 */
#include "Dragnet/commands/SearchManager.h"
#include "Dragnet/commands/KnownDirectoriesCommand.h"
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/language/CommandRegistry.h"
#include "Dragnet/language/QueryContainer.h"
#include "FakeClock.h"
#include "FakeCommand.h"
#include "FakeMainQueue.h"
#include "FakeSearchDataSource.h"
#include "Platform/Services.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/Paths.h"
#include "Platform/foundation/UserDefaults.h"
#include "RecordingManagerDelegate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <set>
#include <thread>

using namespace trawler;
using testsupport::FakeCommand;
using testsupport::FakeSearchDataSource;
using testsupport::RecordingManagerDelegate;
using Kind = RecordingManagerDelegate::Kind;

namespace {

// The first word of each line is the name under which testLanguage() registers a creator, so a
// command added here needs an entry there too.
const char* const templateText = "walk walk\n"
                                 "apps apps\n"
                                 "content content\n"
                                 "onlyfiles onlyfiles\n"
                                 "inetc inetc\n";

// Gives the parser a small language of fake commands, each with just the traits a test needs:
// "walk", "apps" and "content" stop the word-based engines, "walk" also lifts the location check,
// and "onlyfiles" merely filters. The language is in force as long as the returned object lives.
testsupport::ScopedLanguage testLanguage()
{
    CommandCreatorTable creators;
    const auto stops = [](FakeCommand& c) { c.stopsWordBasedSearches = true; };
    creators.insert("walk", testsupport::fakeCreator([](FakeCommand& c) {
        c.stopsWordBasedSearches = true;
        c.hints = [](QuerySearchArguments& a) { a.checkPathForResults = false; };
    }));
    creators.insert("apps", testsupport::fakeCreator(stops));
    creators.insert("content", testsupport::fakeCreator(stops));
    // A remembered folder that lies in a system folder.
    creators.insert("inetc", [](const QString&, const std::vector<std::any>&) {
        // A real command instead of a fake one, because the manager has to learn the folder from
        // it: items below /etc/trawler then count as chosen, not as system items.
        return std::make_shared<KnownDirectoriesCommand>(QStringLiteral("/etc/trawler/"), false);
    });
    creators.insert("onlyfiles", testsupport::fakeCreator([](FakeCommand& c) {
        c.onlyAFilter = true;
        // A result that does not know whether it is a folder passes as a file.
        c.apply = [](const SearchResult& r) { return !r.isDirectory.value_or(false); };
    }));
    return testsupport::ScopedLanguage(templateText, {}, creators);
}

SearchResult item(const std::string& path) { return FakeSearchDataSource::result(path); }

class SearchManagerTest : public ::testing::Test {
protected:
    // The order of these members matters: the main queue takes the clock, the services take both,
    // and members are destroyed in reverse, so the services are withdrawn while the clock and
    // queue still exist.
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    platform::ScopedServices services { { .clock = clock, .mainQueue = mainQueue } };
    testsupport::ScopedLanguage language = testLanguage();

    // The engines in the manager's order: two live ones that never end, three counted ones.
    std::shared_ptr<FakeSearchDataSource> recent = FakeSearchDataSource::make("Recent", true);
    std::shared_ptr<FakeSearchDataSource> catalog = FakeSearchDataSource::make("Catalog");
    std::shared_ptr<FakeSearchDataSource> cache = FakeSearchDataSource::make("Cache");
    std::shared_ptr<FakeSearchDataSource> querySet = FakeSearchDataSource::make("QuerySet", true);
    std::shared_ptr<FakeSearchDataSource> fileSystem = FakeSearchDataSource::make("FileSystem");
    // The command sources: the shared applications source and the manager's own ones.
    std::shared_ptr<FakeSearchDataSource> apps = FakeSearchDataSource::make("Apps");
    std::shared_ptr<FakeSearchDataSource> remembered = FakeSearchDataSource::make("Remembered");
    std::shared_ptr<FakeSearchDataSource> content = FakeSearchDataSource::make("Content");

    void SetUp() override
    {
        // As the real ones: the remembered folder's walk and the content search report finished
        // for their own commands.
        remembered->reportsFinishedFor = [](const QueryContainer& query) {
            return query.baseStringLowercase.contains(QStringLiteral("walk"));
        };
        content->reportsFinishedFor = [](const QueryContainer& query) {
            return query.baseStringLowercase.contains(QStringLiteral("content"));
        };
    }

    // Guards the two path lists, which the sinks may fill from a thread other than the test's.
    // Tests read the lists without the lock, but only once the return queue is idle.
    std::mutex sinkMutex;
    std::vector<std::string> cachedPaths;
    std::vector<std::string> cataloguedPaths;

    std::shared_ptr<RecordingManagerDelegate> delegate = RecordingManagerDelegate::make();
    std::atomic<int> memoryReturns { 0 };

    void TearDown() override
    {
        // The setting outlives the test in the user defaults, and the manager keeps its own copy
        // of it. The key is removed first and the copy refreshed after, since a refresh before the
        // removal would read the old value again.
        platform::UserDefaults::standard()->removeObjectForKey(
            PreferencesKeys::SearchInsideSystemAndAppsPrefsKey);
        SearchManager::refreshSearchInsideSystemAndAppsSetting();
        // A fake source keeps its handler until told otherwise, and the manager keeps its
        // sources: let go as a real source does at its end, so that no manager outlives its test.
        for (const auto& source :
            { recent, catalog, cache, querySet, fileSystem, apps, remembered, content })
            source->release();
    }

    // Builds the set of hooks through which a manager gets its sources and hands on what it
    // learns. The hooks capture this, so a manager must be gone before the fixture is; TearDown
    // lets go of the sources for that reason.
    SearchManager::Configuration configuration()
    {
        SearchManager::Configuration c;
        // The flag tells a shared source from one the manager owns. stop() leaves the shared apps
        // source alone and stops the other two.
        c.commandBasedDataSources = [this] {
            return std::vector<SearchManager::CommandSource> { { apps, true },
                { remembered, false }, { content, false } };
        };
        c.engines = [this] {
            return std::vector<std::shared_ptr<SearchDataSource>> { recent, catalog, cache,
                querySet, fileSystem };
        };
        c.addToResultsCache = [this](std::vector<SearchResult> batch) {
            std::lock_guard lock(sinkMutex);
            for (const auto& r : batch)
                cachedPaths.push_back(r.path);
        };
        c.addToDiskCatalog = [this](const std::vector<SearchResult>& batch) {
            std::lock_guard lock(sinkMutex);
            for (const auto& r : batch)
                cataloguedPaths.push_back(r.path);
        };
        // Told apart by address: rows that come from this very source are not fed back into the
        // cache or the catalog.
        c.isResultsCache = [this](const SearchDataSource& s) { return &s == cache.get(); };
        c.returnFreedMemory = [this] { ++memoryReturns; };
        return c;
    }

    static QueryContainerPtr query(const QString& text, const std::string& folder = "/data")
    {
        return std::make_shared<const QueryContainer>(
            text, SearchLocation(SearchLocationType::singleLocation(folder), { folder }));
    }

    // Makes a manager and starts its search at once, so the sources already have their handler
    // when this returns and a test can let them report straight away. It uses the delegate of the
    // moment: a test that wants a fresh record replaces the delegate before the call.
    std::shared_ptr<SearchManager> start(const QString& text,
        SystemItems systemItems = SystemItems::leftOut, const std::string& folder = "/data")
    {
        auto manager = SearchManager::make(delegate, systemItems, configuration());
        manager->searchFor(query(text, folder));
        return manager;
    }

    // Finishes the sources in the order given. For a plain search the three counted ones are
    // enough; Recent and QuerySet are left running.
    static void finishAll(std::initializer_list<std::shared_ptr<FakeSearchDataSource>> sources)
    {
        for (const auto& source : sources)
            source->finish();
    }
};

// ---- which searches end --------------------------------------------------------------------

struct EndCase {
    const char* name;
    // The query as typed, with the commands after the colon.
    const char* text;
    bool enginesRun;
    // How many counted engines report finished, and whether the remembered-folder source does.
    int engineFinishes;
    bool rememberedFinishes;
    bool ends;
};

// Without this, a failing case would be printed as the raw bytes of the struct.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class SearchManagerEndTest : public SearchManagerTest,
                             public ::testing::WithParamInterface<EndCase> { };

// Runs one query per case, lets the counted sources finish one after another and checks that the
// end is told after the last of them, neither earlier nor twice.
TEST_P(SearchManagerEndTest, ReportsTheEndExactlyWhenEveryCountedSourceHasFinished)
{
    const EndCase& c = GetParam();
    const auto manager = start(c.text);
    const std::vector<std::shared_ptr<FakeSearchDataSource>> counted { catalog, cache, fileSystem };

    // Command sources are asked in every case, even for plain words and the empty query. The
    // engines are asked only when no command stops them and there is something to search for, and
    // only they count as active: five or none.
    EXPECT_EQ(apps->searchCount(), 1);
    EXPECT_EQ(remembered->searchCount(), 1);
    EXPECT_EQ(fileSystem->searchCount(), c.enginesRun ? 1 : 0);
    EXPECT_EQ(recent->searchCount(), c.enginesRun ? 1 : 0);
    EXPECT_EQ(manager->activeDataSources().size(), c.enginesRun ? 5u : 0u);

    // The check comes before each finish, so an end told too early is caught at the exact step.
    // With three finishes it looks after none, one and two of them; the end may follow only the
    // third.
    for (int i = 0; i < c.engineFinishes; ++i) {
        manager->waitUntilReturnQueueIsIdle();
        EXPECT_EQ(delegate->count(Kind::finished), 0u) << "ended before finish " << i + 1;
        counted[static_cast<std::size_t>(i)]->finish();
    }
    if (c.rememberedFinishes)
        remembered->finish();
    // In the ": content" case the content source has promised a finished report that the test
    // never sends, so the search must still be open here. In the ": apps" case nobody has promised
    // one, and the end has come by itself.
    manager->waitUntilReturnQueueIsIdle();
    EXPECT_EQ(delegate->count(Kind::finished), c.ends ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchManagerEndTest,
    ::testing::Values(EndCase { "plainWordsAllThree", "report", true, 3, false, true },
        EndCase { "plainWordsTwoOfThree", "report", true, 2, false, false },
        EndCase { "rememberedFolderWalk", "report : walk", false, 0, true, true },
        EndCase { "rememberedFolderAlone", ": walk", false, 0, true, true },
        // Sources that say they will not report finished: nothing is waited for.
        EndCase { "showAppsOnly", ": apps", false, 0, false, true },
        EndCase { "contentSearchOnly", ": content", false, 0, false, false },
        EndCase { "onlyAFilter", ": onlyfiles", false, 0, false, true },
        EndCase { "emptyQuery", "", false, 0, false, true }),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// ---- de-duplication, filters, expansion --------------------------------------------------------

TEST_F(SearchManagerTest, DeliversEachPathOnceWithARunningTotal)
{
    // The second batch repeats report2, so only report3 is new in it: the totals run 2, then 3.
    // The empty batch leads to no delivery, which is why two reports are expected and not three.
    const auto manager = start("report");
    fileSystem->report({ item("/data/report1"), item("/data/report2") });
    cache->report({ item("/data/report2"), item("/data/report3") });
    fileSystem->report({});
    finishAll({ catalog, cache, fileSystem });
    ASSERT_TRUE(delegate->waitForFinished());

    EXPECT_EQ(delegate->deliveredPaths(),
        (std::vector<std::string> { "/data/report1", "/data/report2", "/data/report3" }));
    const auto found = delegate->reportsOfKind(Kind::foundItems);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].total, 2);
    EXPECT_EQ(found[1].total, 3);
    EXPECT_EQ(delegate->reports().back().kind, Kind::finished);
}

TEST_F(SearchManagerTest, TheEndIsToldRightAfterTheLastCountedSourcesLastBatch)
{
    // The queue is held in the first delivery while the last counted source ends and a source
    // that never ends goes on reporting: the end comes before those later batches.
    // The hook may still run for the last batch once the test has seen it recorded: it owns
    // what it reads.
    std::promise<void> release;
    const auto held = std::make_shared<std::atomic<bool>>(false);
    // Only the first call finds held false and waits; later calls pass straight through. The
    // future is shared because the hook must be copyable, which a plain std::future is not.
    delegate->onFoundItems = [held, released = release.get_future().share()] {
        if (!held->exchange(true))
            released.wait();
    };
    const auto manager = start("report");
    finishAll({ catalog, cache });
    fileSystem->report({ item("/data/report1") });
    fileSystem->finish();
    recent->report({ item("/data/report2") });
    recent->report({ item("/data/report3") });
    // Everything above is queued by now, so the order seen below is the manager's own choice and
    // does not depend on which thread was faster.
    release.set_value();
    ASSERT_TRUE(delegate->waitFor([](const auto& reports) {
        return std::count_if(reports.begin(), reports.end(), [](const auto& r) {
            return r.kind == Kind::foundItems;
        }) == 3;
    }));
    std::vector<Kind> order;
    // The start is left out because it is told from start() itself, before anything reaches the
    // queue.
    for (const auto& report : delegate->reports())
        if (report.kind != Kind::begins)
            order.push_back(report.kind);
    EXPECT_EQ(order,
        (std::vector<Kind> {
            Kind::foundItems, Kind::finished, Kind::foundItems, Kind::foundItems }));
    EXPECT_EQ(delegate->deliveredPaths(),
        (std::vector<std::string> { "/data/report1", "/data/report2", "/data/report3" }));
}

TEST_F(SearchManagerTest, ASearchThatMetManyItemsHandsFreedMemoryBackOnceLetGo)
{
    // What a large search held stays with the allocator unless it is asked to give it back,
    // and asking costs a walk of the whole heap: large searches ask, small ones do not.
    const struct {
        std::size_t items;
        int returns;
    } cases[] = { { 10, 0 }, { 20000, 1 } };
    // The threshold lies somewhere between 10 and 20000 items. The counter and the delegate are
    // renewed for each size, so the second round does not see the first one's numbers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        memoryReturns = 0;
        delegate = RecordingManagerDelegate::make();
        auto manager = start("report");
        std::vector<SearchResult> batch;
        for (std::size_t i = 0; i < c.items; ++i)
            batch.push_back(item("/data/report" + std::to_string(i)));
        fileSystem->report(std::move(batch));
        finishAll({ catalog, cache, fileSystem });
        ASSERT_TRUE(delegate->waitForFinished());
        manager->stop();
        manager->waitUntilReturnQueueIsIdle();
        EXPECT_EQ(memoryReturns, 0) << "asked while the search is still held";
        // The sources hold the manager as their handler. Without this the reset below would not
        // drop the last reference, and the large case would count no return of memory.
        for (const auto& source :
            { recent, catalog, cache, querySet, fileSystem, apps, remembered, content })
            source->release();
        // The count is read right after this line with no wait, so the memory has to be handed
        // back while the manager is being destroyed.
        manager.reset();
        EXPECT_EQ(memoryReturns, c.returns);
    }
}

// The sources may leave sizes and dates unread only where neither the window shows them nor a
// command of the query tests them.
TEST_F(SearchManagerTest, SizesAndDatesAreNeededWhereShownOrTested)
{
    struct Case {
        const char* text;
        bool shown;
        bool needed;
    };
    // Words and wildcards look at names alone, so with the columns hidden they need no sizes. A
    // command is a different matter: its filter may read any field, so it needs them even when
    // nothing is shown.
    const std::vector<Case> cases = {
        { "report", true, true }, { "*", true, true }, { "report", false, false },
        { "*", false, false }, { "rep* -draft", false, false },
        { "report : onlyfiles", false, true }, // a command that may read anything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.shown ? ", shown" : ", not shown"));
        delegate = RecordingManagerDelegate::make();
        delegate->showsSizes = c.shown;
        const auto manager = start(QString::fromLatin1(c.text));
        EXPECT_EQ(manager->resultsNeedSizesAndDates(), c.needed);
        ASSERT_TRUE(fileSystem->handler());
        // The sources see only their handler, so the manager's answer has to reach them through it
        // unchanged.
        EXPECT_EQ(fileSystem->handler()->resultsNeedSizesAndDates(), c.needed);
        manager->stop();
    }
}

TEST_F(SearchManagerTest, APathThatFailedOnceIsNeverDeliveredFromAnotherSource)
{
    const auto manager = start("report : onlyfiles");
    // "onlyfiles" is only a filter, so the engines run although the query has a command.
    ASSERT_EQ(manager->activeDataSources().size(), 5u);
    // First seen as a folder, which the filter drops; the later file record of the same path
    // is not looked at again.
    catalog->report({ item("/data/report/") });
    fileSystem->report({ item("/data/report"), item("/data/report.txt") });
    manager->waitUntilReturnQueueIsIdle();
    EXPECT_EQ(delegate->deliveredPaths(), (std::vector<std::string> { "/data/report.txt" }));
}

TEST_F(SearchManagerTest, KeepsOnlyItemsInTheLocationThatPassTheQuery)
{
    const std::string hidden = "/data/.cache/report.txt";
    {
        const auto manager = start("report");
        // One item passes and three fail, each for a different reason: outside /data, a name
        // without the word, and a hidden folder on the way.
        fileSystem->report({ item("/data/report.txt"), item("/other/report.txt"),
            item("/data/notes.txt"), item(hidden) });
        manager->waitUntilReturnQueueIsIdle();
        EXPECT_EQ(delegate->deliveredPaths(), (std::vector<std::string> { "/data/report.txt" }));
    }
    delegate = RecordingManagerDelegate::make();
    // With system items included, the hidden item passes too. The same sources serve this second
    // manager, so a new delegate keeps its deliveries apart from the first one's.
    const auto manager = start("report", SystemItems::included);
    fileSystem->report({ item("/data/report.txt"), item(hidden) });
    manager->waitUntilReturnQueueIsIdle();
    EXPECT_EQ(
        delegate->deliveredPaths(), (std::vector<std::string> { "/data/report.txt", hidden }));
}

TEST_F(SearchManagerTest, TheSettingDecidesWhatIsLearnedAndTheFieldWhatIsShown)
{
    const std::string hidden = "/data/.cache/report.txt";
    const std::string plain = "/data/report.txt";
    struct Row {
        bool setting;
        SystemItems field;
        bool learned;
        bool shown;
    };
    constexpr SystemItems shown = SystemItems::included;
    constexpr SystemItems leftOut = SystemItems::leftOut;
    // All four combinations are run, so each column shows that it follows its own switch: learned
    // goes with the setting, shown with the field. In the first row the hidden item is shown but
    // not stored; in the second it is stored but not shown.
    for (const Row& row : { Row { false, shown, false, true }, Row { true, leftOut, true, false },
             Row { false, leftOut, false, false }, Row { true, shown, true, true } }) {
        SCOPED_TRACE(
            testing::Message() << "setting " << row.setting << " field " << (row.field == shown));
        platform::UserDefaults::standard()->setBool(
            row.setting, PreferencesKeys::SearchInsideSystemAndAppsPrefsKey);
        // Writing the preference alone does not reach the manager's copy. The notification does,
        // and it takes effect before post() returns, as the next check reads the value straight
        // away.
        platform::NotificationCenter::defaultCenter().post(
            QString(PreferencesKeys::PreferencesDidChangeNotification));
        EXPECT_EQ(SearchManager::searchInsideSystemAndAppsSetting(), row.setting);
        cachedPaths.clear();
        cataloguedPaths.clear();
        delegate = RecordingManagerDelegate::make();

        const auto manager = start("report", row.field);
        fileSystem->report({ item(plain), item(hidden) });
        manager->waitUntilReturnQueueIsIdle();

        const std::vector<std::string> learned = row.learned
            ? std::vector<std::string> { plain, hidden }
            : std::vector<std::string> { plain };
        // From here on shown means the expected paths and hides the constant of the same name
        // above.
        const std::vector<std::string> shown = row.shown
            ? std::vector<std::string> { plain, hidden }
            : std::vector<std::string> { plain };
        EXPECT_EQ(cachedPaths, learned);
        EXPECT_EQ(cataloguedPaths, learned);
        EXPECT_EQ(delegate->deliveredPaths(), shown);
    }
}

TEST_F(SearchManagerTest, InstalledApplicationEntriesAreNotSystemItems)
{
    // The location is "/" in this test, so none of the three items can fail for lying outside it;
    // what is dropped is dropped as a system item. Only the .desktop file in the applications
    // folder is let through, and it is also learned.
    const std::string folder = (platform::paths::dataHome() + "/applications").toStdString();
    const std::string entry = folder + "/reporter.desktop";
    const std::string notAnEntry = folder + "/reporter.txt";
    const auto manager = start("report", SystemItems::leftOut, "/");
    apps->report({ item(entry), item(notAnEntry), item("/usr/share/doc/report") });
    manager->waitUntilReturnQueueIsIdle();
    // The temporary home of the tests lies below a system folder, as the applications folders
    // of a Linux system do.
    ASSERT_TRUE(SearchManager::isSystemItem(FSUtilities::shared(), notAnEntry));
    EXPECT_EQ(delegate->deliveredPaths(), (std::vector<std::string> { entry }));
    EXPECT_EQ(cachedPaths, (std::vector<std::string> { entry }));
}

TEST_F(SearchManagerTest, TheCachesOwnRowsAreDeliveredButNotFedBack)
{
    const auto manager = start("report");
    // Feeding these rows back would store again what the cache has just supplied. The catalog is
    // skipped for them as well.
    cache->report({ item("/data/report.txt") });
    manager->waitUntilReturnQueueIsIdle();
    EXPECT_EQ(delegate->deliveredPaths(), (std::vector<std::string> { "/data/report.txt" }));
    EXPECT_TRUE(cachedPaths.empty());
    EXPECT_TRUE(cataloguedPaths.empty());
}

TEST_F(SearchManagerTest, FoldersAlongAPathThatMatchTheWordsAreDeliveredToo)
{
    const auto manager = start("report");
    // None of the file names contains "report", so each delivery comes from a folder on the way.
    // "/data/reports" is met twice and delivered once, "Old REPORTS" matches regardless of case,
    // and the accented folders show that names beyond ASCII are compared correctly: one contains
    // the word, the other does not.
    fileSystem->report({ item("/data/reports/2019/summary.txt"), item("/data/reports/b.txt"),
        item("/data/Old REPORTS/a.txt"), item("/data/Old REPORTS/b.txt"),
        item("/data/\u00dcberreport/c.txt"), item("/data/\u00e9t\u00e9/d.txt"),
        item("/data/plain/e.txt") });
    // A second source meets a folder that was already delivered, so it adds nothing: folders are
    // remembered across sources, not just within a batch.
    cache->report({ item("/data/Old REPORTS/c.txt") });
    manager->waitUntilReturnQueueIsIdle();
    EXPECT_EQ(delegate->deliveredPaths(),
        (std::vector<std::string> {
            "/data/reports", "/data/Old REPORTS", "/data/\u00dcberreport" }));
    for (const auto& found : delegate->reportsOfKind(Kind::foundItems))
        for (const auto& folder : found.items)
            EXPECT_TRUE(folder.isDirectory.value_or(false)) << folder.path;
}

// Compares the manager's expansion, which skips folders it has already examined, with a plain one
// that expands every item in full and removes duplicates afterwards. Both must come to the same
// set of paths for words, parts of paths, several words and non-ASCII names.
TEST_F(SearchManagerTest, ExpansionDeliversWhatTheQueryExpandsToAndEachPathOnce)
{
    struct Row {
        QString text;
        std::vector<std::string> paths;
    };
    const std::vector<Row> rows {
        { "report",
            { "/data/Reports/x/report.txt", "/data/Reports/x/y.txt", "/data/reportreport/z.txt",
                "/report.txt", "/data/Reports/x/z/report" } },
        { "rep", { "/data/repreprep/a/b.txt", "/data/repreprep/a/rep.txt", "/rep/rep" } },
        { "a/b", { "/x/a/b/c.txt", "/x/a/b/a/b.txt" } },
        { "\u00fcber", { "/data/\u00dcber/\u00fcberall/x.txt", "/data/UBER/x.txt" } },
        { "rep ort", { "/data/rep/ort/x.txt", "/data/report/x.txt", "/data/xrep/portort/y" } },
        { "ort rep", { "/data/rep/ort/x.txt", "/data/rep/ort/rep/y.txt", "/data/z/rep/ort" } },
        { "k", { "/data/K/x.txt", "/data/Ké/y.txt", "/data/ék/z.txt" } },
        { "/b", { "/a/b/c/d.txt", "/a/bb/c.txt", "/b" } },
        // A relative folder is not the absolute one of the same name.
        { "rep", { "rep/a.txt", "/rep/b.txt" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        delegate = RecordingManagerDelegate::make();
        // System items are included and the location is "/", so neither rule can hide a difference
        // between the two expansions.
        const auto manager = start(row.text, SystemItems::included, "/");
        std::vector<SearchResult> batch;
        for (const auto& path : row.paths)
            batch.push_back(item(path));
        fileSystem->report(batch);
        manager->waitUntilReturnQueueIsIdle();

        // The reference: the batch, then each item's expansion, each path once, filtered.
        const QueryContainer& q = *manager->currentSearchQuery();
        std::vector<SearchResult> all = batch;
        for (const auto& r : batch)
            if (auto folders = q.expandMatchingItemsForSearchResult(r))
                all.insert(all.end(), folders->begin(), folders->end());
        std::set<std::string> seen;
        std::vector<std::string> want;
        // The path is marked as seen before the filters run, so a path that fails once stays out
        // even if a later record would pass. The manager follows the same rule, and moving the
        // insert behind the filters would make the two differ.
        for (const auto& r : all)
            if (seen.insert(r.path).second && q.pathIsInQueryLocation(r.path)
                && q.searchResultPassesQueryFiltering(r))
                want.push_back(r.path);
        // The order of the added folders is free; each is delivered once.
        std::vector<std::string> got = delegate->deliveredPaths();
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(SearchManagerTest, ExpansionLooksAtEachFolderOnceHoweverDeepAndAcrossBatches)
{
    const auto manager = start("report", SystemItems::included, "/");
    // A chain far deeper than a path may be long: each folder is examined once.
    constexpr int depth = 2000;
    std::string chain = "/data";
    std::vector<std::string> folders;
    for (int level = 0; level < depth; ++level) {
        chain += level % 2 ? "/Report" : "/x";
        if (level % 2)
            folders.push_back(chain);
    }
    fileSystem->report({ item(chain + "/deep.txt") });
    // The first item shares the whole chain with the batch before and must add nothing. The second
    // leaves the chain near its top, where only "side" is new, and is delivered for its own name.
    fileSystem->report({ item(chain + "/other.txt"), item("/data/x/Report/x/side/report.txt") });
    // The only new match is the folder "reports"; its parents were met through another source.
    // Together with report.txt that makes 1002 deliveries.
    cache->report({ item("/data/x/Report/x/side/reports/a.txt") });
    manager->waitUntilReturnQueueIsIdle();

    std::vector<std::string> want = folders;
    // The files are kept or dropped by their own names; folders come from expansion.
    want.insert(
        want.end(), { "/data/x/Report/x/side/report.txt", "/data/x/Report/x/side/reports" });
    std::vector<std::string> got = delegate->deliveredPaths();
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// The paths a search has met, as the manager's de-duplication and expansion see them.
TEST(SeenPaths, TellsPathsApartByteForByteWhateverOrderTheyComeIn)
{
    const std::vector<std::string> paths { "/a", "/a/", "a", "//a", "/", "", "/a/b", "/a/bc",
        "/a/b/c", "/ab", "a/b", "/a//b", "/a/b/", "a/", "/a/b/c/d/e", "/a/b/x/d/e", "/b/b/c" };
    std::vector<std::vector<std::string>> orders { paths, paths };
    std::reverse(orders[1].begin(), orders[1].end());
    // Deep and shallow paths by turns, so that each lookup starts from a different depth.
    std::vector<std::string> byTurns;
    // Takes one path from the front and one from the back until the two meet. The inner check
    // keeps the middle path of an odd number, here the ninth of 17, from being added twice.
    for (std::size_t front = 0, back = paths.size(); front < back;) {
        byTurns.push_back(paths[front++]);
        if (front < back)
            byTurns.push_back(paths[--back]);
    }
    orders.push_back(byTurns);

    for (const auto& order : orders) {
        SeenPaths seen;
        std::map<std::string, SeenPaths::Node> nodes;
        for (int round = 0; round < 2; ++round) {
            for (const std::string& path : order) {
                const SeenPaths::Node node = seen.node(path);
                // The first round fills the map. In the second, emplace finds the path already
                // there, and the check compares the new node with the stored one.
                const auto [known, isNew] = nodes.emplace(path, node);
                EXPECT_EQ(known->second, node) << path << " in round " << round;
            }
        }
        std::set<SeenPaths::Node> distinct;
        for (const auto& [path, node] : nodes)
            distinct.insert(node);
        // As many nodes as paths means that no two paths share a node.
        EXPECT_EQ(distinct.size(), paths.size());

        EXPECT_TRUE(seen.record(order.front()));
        EXPECT_FALSE(seen.record(order.front()));
        EXPECT_FALSE(seen.record(seen.node(order.front())));
        EXPECT_TRUE(seen.isRecorded(nodes[order.front()]));
        // The last path has been looked up twice but never recorded: asking for a node creates it
        // without marking it as met. Recording by path or by node, on the other hand, has the same
        // effect.
        EXPECT_FALSE(seen.isRecorded(nodes[order.back()]));
    }
}

// The steps share one SeenPaths, so their order matters: each lists only the folders that no
// earlier step has examined.
TEST(SeenPaths, ExaminesEachFolderOnceFromTheTopDown)
{
    using Folder = std::pair<std::size_t, std::size_t>; // before, end
    struct Step {
        const char* text;
        std::vector<Folder> newFolders;
    };
    // The numbers are offsets into the text: where the parent folder ends and where this one does.
    // "/a/b/c/" gives "/a" as 0 to 2, "/a/b" as 2 to 4 and "/a/b/c" as 4 to 6. For "/a/b/d/" the
    // first two are known, so just 4 to 6 is left. "/a/bc/" shares only "/a", because a folder is
    // matched by its whole name.
    const std::vector<Step> steps {
        { "/a/b/c/", { { 0, 2 }, { 2, 4 }, { 4, 6 } } },
        { "/a/b/c/", {} },
        { "/a/b/", {} },
        { "/a/b/d/", { { 4, 6 } } },
        { "/a/bc/", { { 2, 5 } } },
        { "/a/b/c/e/f/", { { 6, 8 }, { 8, 10 } } },
        // The root folder, as the folder of "/x".
        { "//", { { 0, 1 } } },
        { "//a/", { { 1, 3 } } },
        { "a/b/", { { 0, 1 }, { 1, 3 } } },
        { "/a//b/", { { 2, 3 }, { 3, 5 } } },
    };
    SeenPaths seen;
    for (const Step& step : steps) {
        std::vector<Folder> got;
        // Each text ends in a slash, which closes its last folder. The callback is handed the node
        // of the folder it reports, the same one that a lookup of the text up to end gives, and it
        // may look up nodes itself while the walk is going on.
        seen.examineFolders(
            step.text, [&](SeenPaths::Node node, std::size_t before, std::size_t end) {
                got.emplace_back(before, end);
                EXPECT_EQ(node, seen.node(std::string(step.text).substr(0, end)));
            });
        EXPECT_EQ(got, step.newFolders) << step.text;
    }
}

TEST_F(SearchManagerTest, ARememberedFolderSearchKeepsItemsOutsideTheLocation)
{
    // The location is /data and both items lie elsewhere, yet they arrive, because "walk" lifts
    // the location check. The folder is delivered without its trailing slash.
    const auto manager = start(": walk");
    remembered->report({ item("/elsewhere/a.txt"), item("/elsewhere/b/") });
    remembered->finish();
    ASSERT_TRUE(delegate->waitForFinished());
    EXPECT_EQ(delegate->deliveredPathSet(),
        (std::set<std::string> { "/elsewhere/a.txt", "/elsewhere/b" }));
}

TEST_F(SearchManagerTest, CountsWhatItLeavesOutAsSystemOrInvisibleItemsOnce)
{
    const auto manager = start("report", SystemItems::leftOut, "/");
    // Two system items and one invisible item match the word. "/usr/share/notes.txt" lies in a
    // system folder too, but it does not match and so is not counted: the numbers cover only what
    // the user would otherwise have seen.
    fileSystem->report({ item("/usr/share/report.txt"), item("/data/report.txt"),
        item("/etc/report"), item("/data/.cache/report.txt"), item("/usr/share/notes.txt") });
    manager->waitUntilReturnQueueIsIdle();
    // Again from another source, and a batch that leaves nothing new out.
    catalog->report({ item("/usr/share/report.txt"), item("/data/.cache/report.txt") });
    manager->waitUntilReturnQueueIsIdle();
    cache->report({ item("/data/report2.txt") });
    manager->waitUntilReturnQueueIsIdle();

    EXPECT_EQ(delegate->deliveredPaths(),
        (std::vector<std::string> { "/data/report.txt", "/data/report2.txt" }));
    const ItemsNotShown expected { .inSystemFolders = 2, .invisible = 1 };
    // Both repeated paths were already met, so the second source leaves the numbers at 2 and 1.
    EXPECT_EQ(manager->itemsNotShownForTesting(), expected);
    // Told once, when the count grew, and before the batch beside it.
    const auto reports = delegate->reports();
    ASSERT_EQ(delegate->count(Kind::itemsNotShown), 1u);
    EXPECT_EQ(delegate->reportsOfKind(Kind::itemsNotShown).front().notShown, expected);
    // Finds whichever comes first of the two kinds, since the start of the search stands before
    // both.
    const auto first = std::find_if(reports.begin(), reports.end(),
        [](const auto& r) { return r.kind == Kind::itemsNotShown || r.kind == Kind::foundItems; });
    ASSERT_NE(first, reports.end());
    EXPECT_EQ(first->kind, Kind::itemsNotShown);

    // With the switch on nothing is left out, and nothing is told.
    delegate = RecordingManagerDelegate::make();
    const auto shown = start("report", SystemItems::included, "/");
    fileSystem->report({ item("/usr/share/report.txt"), item("/data/.cache/report.txt") });
    shown->waitUntilReturnQueueIsIdle();
    EXPECT_EQ(delegate->deliveredPaths().size(), 2u);
    EXPECT_EQ(delegate->count(Kind::itemsNotShown), 0u);
}

TEST_F(SearchManagerTest, AChosenFolderInsideASystemFolderShowsItsItems)
{
    struct Row {
        const char* name;
        QString text;
        std::string location;
        std::vector<std::string> reported;
        std::vector<std::string> shown;
        // A default value means that nothing was left out.
        ItemsNotShown notShown;
    };
    // A chosen folder lifts the system and hidden rules for its own path only. A hidden folder
    // further down still counts as invisible, as ".cache" below the home folder does.
    // "/etc/trawlers" merely begins like "/etc/trawler", so it stays a system item. In the "/etc/"
    // row the item in /usr lies outside the location and is therefore not counted at all.
    const Row rows[] = {
        { "a home folder under /tmp", "report", "/tmp/home/anna",
            { "/tmp/home/anna/report.txt", "/tmp/home/anna/.cache/report.txt",
                "/tmp/home/anna/Documents/report" },
            { "/tmp/home/anna/report.txt", "/tmp/home/anna/Documents/report" },
            { .inSystemFolders = 0, .invisible = 1 } },
        { "a hidden folder", "report", "/data/.config/app",
            { "/data/.config/app/report", "/data/.config/app/.old/report" },
            { "/data/.config/app/report" }, { .inSystemFolders = 0, .invisible = 1 } },
        { "the location's trailing slash", "report", "/etc/", { "/etc/report", "/usr/report" },
            { "/etc/report" }, {} },
        { "a remembered folder in a system folder", ": inetc", "/data",
            { "/etc/trawler/report", "/etc/trawler/.git/report", "/etc/trawlers/report" },
            { "/etc/trawler/report" }, { .inSystemFolders = 1, .invisible = 1 } },
        { "the volume \"/\" is no chosen folder", "report", "/", { "/usr/report", "/data/report" },
            { "/data/report" }, { .inSystemFolders = 1, .invisible = 0 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        delegate = RecordingManagerDelegate::make();
        const auto manager = start(row.text, SystemItems::leftOut, row.location);
        // The batch has to come from a source that is running: a query with only a command starts
        // no engines, so there the remembered source reports instead.
        std::vector<SearchResult> batch;
        for (const std::string& path : row.reported)
            batch.push_back(item(path));
        (row.text.startsWith(':') ? remembered : fileSystem)->report(batch);
        manager->waitUntilReturnQueueIsIdle();
        EXPECT_EQ(delegate->deliveredPaths(), row.shown);
        EXPECT_EQ(manager->itemsNotShownForTesting(), row.notShown);
    }
}

// ---- stop, threads, delegate -------------------------------------------------------------------

TEST_F(SearchManagerTest, StopDropsLaterReportsAndStopsTheSearchesItOwns)
{
    const auto manager = start("report");
    fileSystem->report({ item("/data/report1") });
    manager->waitUntilReturnQueueIsIdle();
    // Stopping twice must have the effect of stopping once; the stop counts below would otherwise
    // read 2.
    manager->stop();
    manager->stop();
    EXPECT_TRUE(manager->shouldStop());

    // After the stop, items and finishes are ignored, so the delegate never hears an end. An error
    // is still passed on, with its number and path.
    fileSystem->report({ item("/data/report2") });
    finishAll({ catalog, cache, fileSystem });
    fileSystem->fail(EACCES, "/data/locked");
    manager->waitUntilReturnQueueIsIdle();
    // Runs whatever may wait on the main queue, so that a late report would show up in the checks
    // below.
    mainQueue->runUntilIdle();

    EXPECT_EQ(delegate->deliveredPaths(), (std::vector<std::string> { "/data/report1" }));
    EXPECT_EQ(delegate->count(Kind::finished), 0u);
    const auto errors = delegate->reportsOfKind(Kind::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errorNumber, EACCES);
    EXPECT_EQ(errors[0].path, "/data/locked");

    for (const auto& engine : { recent, catalog, cache, querySet, fileSystem })
        EXPECT_EQ(engine->stopCount(), 1) << engine->debugDescription();
    EXPECT_EQ(remembered->stopCount(), 1);
    EXPECT_EQ(content->stopCount(), 1);
    EXPECT_EQ(apps->stopCount(), 0) << "the shared source stays usable for the next search";
}

// ---- a walk faster than delivery ---------------------------------------------------------------

// A search whose delivery is held in its first batch while a source reports on from a thread of
// its own, with room for three waiting items.
struct HeldDelivery {
    std::promise<void> release;
    std::promise<void> waiting;
    std::atomic<int> waits { 0 };
};

TEST_F(SearchManagerTest, ASourceWaitsWhileDeliveryIsBehindAndEveryItemArrivesInOrder)
{
    const auto held = std::make_shared<HeldDelivery>();
    // Holds the first delivery and lets the later ones pass. The flag sits behind a shared pointer
    // because an atomic cannot be copied and the hook has to be.
    delegate->onFoundItems = [held, released = held->release.get_future().share(),
                                 first = std::make_shared<std::atomic<bool>>(true)] {
        if (first->exchange(false))
            released.wait();
    };
    auto c = configuration();
    // Room is checked before a batch is queued, and a batch goes in whole. The second batch finds
    // two items waiting, fewer than three, and brings them to four; the third finds four and has
    // to wait.
    c.deliveryBacklogLimit = 3;
    c.waitsForDelivery = [held] {
        // A promise can be set only once and throws the second time, so only the first wait sets
        // it. The later ones are just counted.
        if (held->waits++ == 0)
            held->waiting.set_value();
    };
    const auto manager = SearchManager::make(delegate, SystemItems::leftOut, std::move(c));
    manager->searchFor(query("report"));

    // The third report blocks its caller, so it needs a thread of its own: from the test's thread,
    // the release below would never be reached.
    std::thread source([&] {
        fileSystem->report({ item("/data/report1"), item("/data/report2") });
        fileSystem->report({ item("/data/report3"), item("/data/report4") });
        // Four items wait: this batch waits for room.
        fileSystem->report({ item("/data/report5"), item("/data/report6") });
    });
    const bool waited = held->waiting.get_future().wait_for(std::chrono::seconds(30))
        == std::future_status::ready;
    // Release and join come before the first ASSERT. A failed ASSERT leaves the function at once,
    // and destroying a thread that is still joinable ends the whole program.
    held->release.set_value();
    source.join();
    ASSERT_TRUE(waited) << "the third batch was queued behind four waiting items";
    finishAll({ catalog, cache, fileSystem });
    ASSERT_TRUE(delegate->waitForFinished());
    EXPECT_EQ(held->waits.load(), 1);
    EXPECT_EQ(delegate->deliveredPaths(),
        (std::vector<std::string> { "/data/report1", "/data/report2", "/data/report3",
            "/data/report4", "/data/report5", "/data/report6" }));
}

TEST_F(SearchManagerTest, StopEndsTheWaitOfASourceWhileDeliveryIsStillHeld)
{
    const auto held = std::make_shared<HeldDelivery>();
    // Every delivery waits here, not just the first, so the queue makes no progress until the
    // release and only the stop can free the source.
    delegate->onFoundItems
        = [held, released = held->release.get_future().share()] { released.wait(); };
    auto c = configuration();
    // With a limit of one, the single item of the first batch fills the queue and the second batch
    // has to wait.
    c.deliveryBacklogLimit = 1;
    c.waitsForDelivery = [held] {
        if (held->waits++ == 0)
            held->waiting.set_value();
    };
    const auto manager = SearchManager::make(delegate, SystemItems::leftOut, std::move(c));
    manager->searchFor(query("report"));

    std::promise<void> returned;
    std::thread source([&] {
        fileSystem->report({ item("/data/report1") });
        fileSystem->report({ item("/data/report2") });
        returned.set_value();
    });
    auto waiting = held->waiting.get_future();
    const bool waited = waiting.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Delivery is still held at this point, so the source can return only if stop() wakes it. The
    // promise set at the end of its thread shows that it did.
    manager->stop();
    const bool stoppedWaiting
        = returned.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    held->release.set_value();
    source.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(stoppedWaiting) << "the source waited on after the stop";
    // The held delivery goes on after the release; waiting for it keeps the hook from running on
    // into the end of the test.
    manager->waitUntilReturnQueueIsIdle();
}

TEST_F(SearchManagerTest, DelegateHearsTheStartOnTheMainThreadAndTheRestInOrderOnTheQueue)
{
    const auto mainThread = std::this_thread::get_id();
    const auto manager = start("report");
    // No wait is needed before this check: the start is told inside searchFor(), on the thread
    // that called it.
    ASSERT_EQ(delegate->count(Kind::begins), 1u);
    EXPECT_EQ(delegate->reports().front().kind, Kind::begins);
    EXPECT_EQ(delegate->reports().front().thread, mainThread);

    std::thread([&] {
        // The reports come from a third thread, neither the test's nor the queue's, so a delegate
        // called directly by the source would be noticed.
        fileSystem->report({ item("/data/report1") });
        fileSystem->fail(ENOENT, "/data/gone");
        fileSystem->handler()->searchInvalidQuery();
        finishAll({ catalog, cache, fileSystem });
    }).join();
    ASSERT_TRUE(delegate->waitForFinished());

    // Nothing waits for the main queue: the end comes after every error of its sources.
    std::vector<Kind> kinds;
    std::thread::id queueThread;
    for (const auto& report : delegate->reports()) {
        kinds.push_back(report.kind);
        if (report.kind == Kind::begins)
            continue;
        EXPECT_NE(report.thread, mainThread);
        // A default thread id stands for no thread. The first report after the start sets it, and
        // the rest must come from the same one.
        if (queueThread == std::thread::id())
            queueThread = report.thread;
        EXPECT_EQ(report.thread, queueThread);
    }
    EXPECT_EQ(kinds,
        (std::vector<Kind> {
            Kind::begins, Kind::foundItems, Kind::error, Kind::invalidQuery, Kind::finished }));
    const auto found = delegate->reportsOfKind(Kind::foundItems);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].query);
    EXPECT_EQ(found[0].query->baseString, QStringLiteral("report"));
}

TEST_F(SearchManagerTest, FoldersWhoseItemsAreLeftOutAnywayAreNoErrors)
{
    struct Row {
        const char* name;
        SystemItems systemItems;
        std::string location;
        std::vector<std::string> told;
    };
    // The same five failures are reported in each row; only the rules for what is left out change.
    const std::vector<std::string> failed { "/etc/ssl/private", "/var/cache/private",
        "/data/.cache/locked", "/data/locked", "/etc/trawler/locked" };
    // Errors follow the rules for system and invisible items but not the location: with
    // /etc/trawler chosen, the failure in /data is told as well, while those in /etc/ssl and /var
    // stay silent.
    const Row rows[] = {
        { "system and invisible folders left out", SystemItems::leftOut, "/", { "/data/locked" } },
        { "the switch shows them", SystemItems::included, "/", failed },
        { "a chosen system folder", SystemItems::leftOut, "/etc/trawler",
            { "/data/locked", "/etc/trawler/locked" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        delegate = RecordingManagerDelegate::make();
        const auto manager = start("report", row.systemItems, row.location);
        for (const std::string& path : failed)
            fileSystem->fail(EACCES, path);
        manager->waitUntilReturnQueueIsIdle();
        std::vector<std::string> told;
        for (const auto& error : delegate->reportsOfKind(Kind::error))
            told.push_back(error.path);
        EXPECT_EQ(told, row.told);
    }
}

TEST_F(SearchManagerTest, ADelegateThatWentAwayHearsNothingWhileIntakeGoesOn)
{
    const auto manager = start("report");
    // The manager does not keep its delegate alive, so this really ends it. Results must still be
    // counted and stored in the cache without anyone listening.
    delegate.reset();
    fileSystem->report({ item("/data/report1") });
    fileSystem->fail(EIO, "/data/x");
    finishAll({ catalog, cache, fileSystem });
    manager->waitUntilReturnQueueIsIdle();
    mainQueue->runUntilIdle();
    EXPECT_EQ(cachedPaths, (std::vector<std::string> { "/data/report1" }));
    EXPECT_EQ(manager->numberOfResultsReturnedForTesting(), 1);
}

TEST_F(SearchManagerTest, ConcurrentSourcesDeliverEveryPathExactlyOnce)
{
    const auto manager = start("report");
    constexpr int perSource = 400;
    std::vector<std::thread> threads;
    const std::vector<std::shared_ptr<FakeSearchDataSource>> reporters { catalog, cache, fileSystem,
        recent, querySet };
    // Source s reports the numbers from s * 200 up to s * 200 + 399: the first covers 0 to 399,
    // the second 200 to 599, the last 800 to 1199. Neighbours share 200 paths, which forces the
    // threads to race for the same ones.
    for (std::size_t s = 0; s < reporters.size(); ++s) {
        threads.emplace_back([&, s] {
            // Overlapping ranges: every source reports half of its paths in common with the next.
            for (int i = 0; i < perSource; i += 8) {
                std::vector<SearchResult> batch;
                for (int j = i; j < i + 8; ++j)
                    batch.push_back(
                        item("/data/report" + std::to_string(int(s) * perSource / 2 + j)));
                reporters[s]->report(std::move(batch));
                (void)manager->shouldStop();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Called only after all threads have joined. A finish sent earlier could end the search before
    // Recent and QuerySet have reported everything.
    finishAll({ catalog, cache, fileSystem });
    ASSERT_TRUE(delegate->waitForFinished());

    const auto paths = delegate->deliveredPaths();
    const std::set<std::string> unique(paths.begin(), paths.end());
    // Half a range for each of the five sources, plus the second half of the last one: 200 * 6 =
    // 1200 different paths.
    const std::size_t expected = perSource / 2 * (reporters.size() + 1);
    EXPECT_EQ(paths.size(), unique.size());
    EXPECT_EQ(unique.size(), expected);
    // Each total has to be the one before plus the size of its batch. A batch delivered out of
    // order or counted twice would break the chain.
    std::int64_t last = 0;
    for (const auto& report : delegate->reportsOfKind(Kind::foundItems)) {
        EXPECT_EQ(report.total, last + std::int64_t(report.items.size()));
        last = report.total;
    }
    EXPECT_EQ(last, std::int64_t(expected));
}

TEST_F(SearchManagerTest, AManagerReleasedByItsDelegateOnItsOwnQueueGoesAway)
{
    // Holds the manager for the hook. The mutex is needed because the test's thread fills it and
    // the return queue's thread empties it.
    struct Owner {
        std::mutex mutex;
        std::shared_ptr<SearchManager> manager;
    };
    auto owner = std::make_shared<Owner>();
    auto released = std::make_shared<std::promise<void>>();
    auto releasedFuture = released->get_future();
    // The manager can be destroyed here from its own queue. A destructor that waited for that
    // queue would be waiting for the very call it is in, and the promise would never be set.
    delegate->onFinished = [owner, released] {
        std::shared_ptr<SearchManager> last;
        {
            std::lock_guard lock(owner->mutex);
            // Moved out under the lock but dropped after it, so the manager's destructor does not
            // run while the mutex is held.
            last = std::move(owner->manager);
        }
        last.reset();
        released->set_value();
    };
    // Watches the manager without keeping it alive.
    std::weak_ptr<SearchManager> watched;
    {
        auto manager = start("report");
        watched = manager;
        std::lock_guard lock(owner->mutex);
        // The hook must find the manager here, so it is handed over before any source can finish.
        owner->manager = std::move(manager);
    }
    fileSystem->report({ item("/data/report1") });
    finishAll({ catalog, cache, fileSystem });
    // The sources hold the manager as their handler, so it can go away only once they have let go
    // as well as the owner.
    for (const auto& source :
        { recent, catalog, cache, querySet, fileSystem, apps, remembered, content })
        source->release();
    ASSERT_EQ(releasedFuture.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(delegate->deliveredPaths(), (std::vector<std::string> { "/data/report1" }));
}

} // namespace
