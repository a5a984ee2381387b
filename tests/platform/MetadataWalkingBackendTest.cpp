/*
 * Runs the walking metadata backend over real folders in a temporary tree and checks what it
 * finds, how often it walks and what it reports meanwhile. Time and the main queue are fake while
 * the backend works on its own, so a test starts a query and then settles: it drains the queue and
 * waits for the backend in turn before it reads results. A fake journal supplies the file-system
 * changes in the tests of repeated walks. The last tests call the folder walker and the choice of
 * local roots directly.
 */
#include "FakeClock.h"
#include "FakeFsEventJournal.h"
#include "FakeMainQueue.h"
#include "Platform/Services.h"
#include "Platform/dispatch/Clock.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/fs/LongPath.h"
#include "Platform/metadata/MetadataQuery.h"
#include "Platform/metadata/ScopeWalker.h"
#include "Platform/metadata/WalkingMetadataBackend.h"
#include "TempTree.h"

#include <QFile>
#include <QMimeDatabase>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using platform::MetadataQuery;
using platform::WalkingMetadataBackend;
using testsupport::TempTree;

namespace {

// The tree has seven visible entries (Docs, its report, its notes, blob.bin, Zephyr, plan.txt and
// README) plus hidden ones that also hold the word zephyr, so a walk that entered hidden folders
// would show up in the results. Expected sets and counts below rest on these entries.
class MetadataWalkingBackendTest : public ::testing::Test {
protected:
    // services() is called among the initialisers and reads the clock and the main queue, so these
    // two are declared before scoped. The bytes of blob.bin are given with their length, 10,
    // because a plain C string would end at the leading NUL.
    MetadataWalkingBackendTest()
        : clock(std::make_shared<testsupport::FakeClock>())
        , mainQueue(std::make_shared<testsupport::FakeMainQueue>(clock))
        , scoped(services())
        , tree({ "Docs/", "Docs/report final.txt=The quarterly Zephyr figures\n",
              "Docs/notes.md=nothing to see\n", "Docs/Zephyr/", "Docs/Zephyr/plan.txt=plan\n",
              "Docs/blob.bin", "README=see the zephyr docs\n", ".hidden/zephyr.txt=zephyr\n",
              ".zephyr-dot.txt=zephyr\n" })
    {
        // A binary file that holds the word: it is not text, so its content is not searched.
        std::ofstream(tree.path("Docs/blob.bin"), std::ios::binary)
            << std::string("\x00\x01\x02zephyr\x00", 10);
        WalkingMetadataBackend::Options options;
        options.threads = 3;
        // Makes the local computer scope mean this tree, so that queries without scopes stay
        // inside it. The path is captured by value.
        options.localComputerRoots = [root = tree.path()] { return std::vector { root }; };
        backend = WalkingMetadataBackend::make(options);
    }

    platform::Services services()
    {
        platform::Services made;
        made.clock = clock;
        made.mainQueue = mainQueue;
        return made;
    }

    // Runs the query until it has gathered and gives the paths found, relative to the tree.
    std::set<std::string> relative(const MetadataQuery& query)
    {
        // Reads the results held by now, so callers settle first. The extra 1 drops the slash
        // after the tree's path: for a tree at /t, /t/Docs becomes Docs.
        std::set<std::string> paths;
        for (const auto& item : *query.results())
            paths.insert(item.path().substr(tree.path().size() + 1));
        return paths;
    }
    // Work passes back and forth: running the main queue can start work in the backend, whose
    // reports land on the main queue again. Five rounds cover such chains, and the last run
    // delivers what the final wait produced.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            mainQueue->runUntilIdle();
            backend->waitUntilIdle();
        }
        mainQueue->runUntilIdle();
    }
    // Each call makes a query of its own, gone when the call returns, so searches do not affect
    // one another. The paths are copied out before that.
    std::set<std::string> find(const std::string& predicate)
    {
        MetadataQuery query(backend);
        EXPECT_TRUE(query.setPredicateFromFormat(predicate)) << predicate;
        query.setSearchScopes({ tree.path() });
        query.startQuery();
        settle();
        EXPECT_FALSE(query.isGathering());
        return relative(query);
    }

    std::shared_ptr<testsupport::FakeClock> clock;
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue;
    platform::ScopedServices scoped;
    TempTree tree;
    std::shared_ptr<WalkingMetadataBackend> backend;
};

using Paths = std::set<std::string>;

TEST_F(MetadataWalkingBackendTest, NamesMatchFilesAndFoldersButNotHiddenOnes)
{
    EXPECT_EQ(find(R"(kMDItemFSName like[cd] "*zephyr*")"), (Paths { "Docs/Zephyr" }));
    // Both letters must be in the name: plan.txt has no e and README no t.
    EXPECT_EQ(find(R"(kMDItemFSName like[cd] "*e*" && kMDItemFSName like[cd] "*t*")"),
        (Paths { "Docs/report final.txt", "Docs/notes.md" }));
    EXPECT_EQ(find(R"(kMDItemFSName like[cd] "*nothing here*")"), Paths {});
}

TEST_F(MetadataWalkingBackendTest, FoundItemsCarryTypeSizeAndDates)
{
    MetadataQuery query(backend);
    query.setPredicateFromFormat(R"(kMDItemFSName like[cd] "*e*")");
    query.setSearchScopes({ tree.path() });
    query.startQuery();
    settle();
    const auto results = query.results();
    const auto folder = std::find_if(results->begin(), results->end(),
        [&](const auto& item) { return item.path() == tree.path("Docs/Zephyr"); });
    ASSERT_NE(folder, results->end());
    EXPECT_EQ(folder->isDirectory, true);
    const auto file = std::find_if(results->begin(), results->end(),
        [&](const auto& item) { return item.path() == tree.path("README"); });
    ASSERT_NE(file, results->end());
    EXPECT_EQ(file->isDirectory, false);
    EXPECT_EQ(std::get<std::int64_t>(*file->valueForAttribute(platform::kMDItemFSSize)), 20);
    const auto changed = std::get<platform::MetadataDate>(
        *file->valueForAttribute(platform::kMDItemFSContentChangeDate));
    struct stat info;
    ASSERT_EQ(::stat(tree.path("README").c_str(), &info), 0);
    EXPECT_EQ(std::int64_t(changed.secondsSince1970), std::int64_t(info.st_mtime));
    EXPECT_TRUE(file->valueForAttribute(platform::kMDItemFSCreationDate));
}

TEST_F(MetadataWalkingBackendTest, TextContentOfTextFilesOnly)
{
    // README has no suffix: its type comes from its bytes. blob.bin holds the word in binary.
    EXPECT_EQ(find(R"(kMDItemTextContent like[cd] "zephyr")"),
        (Paths { "Docs/report final.txt", "README" }));
    // Without [cd] case counts, which leaves out README with its small z. The pattern has no
    // stars, yet it matches a word in the middle of the text.
    EXPECT_EQ(find(R"(kMDItemTextContent like "Zephyr")"), (Paths { "Docs/report final.txt" }));
    EXPECT_EQ(find(R"(kMDItemTextContent like[cd] "quarterly*figures")"),
        (Paths { "Docs/report final.txt" }));
}

TEST_F(MetadataWalkingBackendTest, TextContentIsReadUpToTheLimit)
{
    tree.add("long.txt=" + std::string(2000, 'a') + " needle");
    WalkingMetadataBackend::Options options;
    options.textContentLimit = 1024;
    backend = WalkingMetadataBackend::make(options);
    // The word starts at offset 2001, beyond the limit of 1024. The search for aaaa then shows
    // that the file was read and merely cut short.
    EXPECT_EQ(find(R"(kMDItemTextContent like[cd] "needle")"), Paths {});
    EXPECT_EQ(find(R"(kMDItemTextContent like[cd] "aaaa")"), (Paths { "long.txt" }));
}

TEST_F(MetadataWalkingBackendTest, AttributesWithoutASourceMatchNothing)
{
    EXPECT_EQ(find(R"(kMDItemAuthors like[cd] "*")"), Paths {});
    // A missing value fails even the unequal comparison. Negating a failed comparison, as in the
    // next check, gives true, so there the name alone decides.
    EXPECT_EQ(find(R"(kMDItemTitle != "x")"), Paths {});
    EXPECT_EQ(find(R"(!(kMDItemAuthors like[cd] "*") && kMDItemFSName == "notes.md")"),
        (Paths { "Docs/notes.md" }));
}

TEST_F(MetadataWalkingBackendTest, ContentTypesAndDatesAsThePredicatesAsk)
{
    EXPECT_EQ(find("kMDItemContentType == 'public.folder'"), (Paths { "Docs", "Docs/Zephyr" }));
    EXPECT_EQ(find("kMDItemContentType == 'text/markdown'"), (Paths { "Docs/notes.md" }));
    // Everything was made just now (real time): created within the last day, none before 2001.
    const double now = platform::SystemClock().wallTime() - platform::secondsFrom1970To2001;
    // Dates in predicates count from 2001 and the clock from 1970, hence the offset taken off
    // above; 0.0 in the last check is the start of 2001.
    const std::string recent = "kMDItemFSCreationDate >= " + std::to_string(now - 86400.0);
    EXPECT_EQ(find(recent).size(), 7u);
    EXPECT_EQ(find("kMDItemFSCreationDate < 0.0"), Paths {});
}

// The kind a walk gives each file is the database's: by the name's suffix or whole name, else by
// its first bytes; and a content search reads exactly the files of a text kind, whichever way
// their kind was decided.
TEST_F(MetadataWalkingBackendTest, KindsOfFilesAreTheDatabases)
{
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    // The names try a whole-name rule, no hint at all, suffixes in capitals, a double suffix, and
    // a suffix that disagrees with the bytes, as in names.txt and zephyr.pdf. Binary contents
    // carry explicit lengths so that NUL bytes are kept.
    const std::vector<std::pair<std::string, std::string>> files {
        { "Makefile", "all:\n\techo zephyr\n" },
        { "notes", "zephyr in plain words\n" },
        { "picture", png + "zephyr" },
        { "empty", "" },
        { "script", "#!/bin/sh\necho zephyr\n" },
        { "Archive.TAR.GZ", "zephyr" },
        { "page.HTML", "<html>zephyr</html>" },
        { "zephyr.pdf", "zephyr" },
        { "blob", std::string("\0\0\x01zephyr\0", 10) },
        { "0f3a9c2b71e4", "zephyr" },
        { "names.txt", std::string("\0\x01zephyr", 9) },
    };
    testsupport::TempTree kinds({ "k/" });
    for (const auto& [name, bytes] : files)
        std::ofstream(kinds.path("k/" + name), std::ios::binary) << bytes;

    const QMimeDatabase database;
    std::set<std::string> text;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::size_t dot = name.find('.');
        // Asks by everything after the first dot, in lower case: Archive.TAR.GZ becomes x.tar.gz.
        // A name without a dot is asked as it is, since Makefile is known by its whole name.
        const QString probe = dot == std::string::npos
            ? QString::fromStdString(name)
            : QStringLiteral("x.") + QString::fromStdString(name.substr(dot + 1)).toLower();
        const QList<QMimeType> byName = database.mimeTypesForFileName(probe);
        // The name wins over the bytes: names.txt is taken as text although it starts with a NUL.
        // The bytes are consulted just for names the database does not know.
        const QMimeType type = byName.isEmpty()
            ? database.mimeTypeForData(QByteArray::fromStdString(bytes))
            : byName.front();
        if (type.inherits(QStringLiteral("text/plain")))
            text.insert("k/" + name);
        MetadataQuery query(backend);
        ASSERT_TRUE(query.setPredicateFromFormat("kMDItemFSName == \"" + name
            + "\" && kMDItemContentType == \"" + type.name().toStdString() + "\""));
        query.setSearchScopes({ kinds.path() });
        query.startQuery();
        settle();
        EXPECT_EQ(query.resultCount(), 1u) << type.name().toStdString();
    }
    // Guards against an empty comparison: without some files of a text kind, the equality at the
    // end would prove little.
    EXPECT_GE(text.size(), 4u);
    MetadataQuery content(backend);
    ASSERT_TRUE(content.setPredicateFromFormat(R"(kMDItemTextContent like[cd] "zephyr")"));
    content.setSearchScopes({ kinds.path() });
    content.startQuery();
    settle();
    std::set<std::string> found;
    for (const auto& item : *content.results())
        found.insert(item.path().substr(kinds.path().size() + 1));
    // Every file but the empty one holds zephyr, so what is found depends on the kinds alone.
    EXPECT_EQ(found, text);
}

TEST_F(MetadataWalkingBackendTest, QueriesStartedTogetherShareOneWalk)
{
    MetadataQuery names(backend), authors(backend), content(backend);
    names.setPredicateFromFormat(R"(kMDItemFSName like[cd] "*notes*")");
    authors.setPredicateFromFormat(R"(kMDItemAuthors like[cd] "*notes*")");
    // Both start before the queue runs, so one walk has to be enough for them. The authors query
    // asks for an attribute without a source and still has to finish, with no results.
    for (auto* query : { &names, &authors }) {
        query->setSearchScopes({ tree.path() + "/" }); // the same folder, however written
        query->startQuery();
    }
    settle();
    EXPECT_EQ(backend->walkCount(), 1u);
    EXPECT_EQ(relative(names), (Paths { "Docs/notes.md" }));
    EXPECT_EQ(authors.resultCount(), 0u);
    EXPECT_FALSE(authors.isGathering());

    // One that comes later gets a walk of its own, at once rather than at the next re-walk.
    content.setPredicateFromFormat(R"(kMDItemTextContent like[cd] "plan")");
    content.setSearchScopes({ tree.path() });
    content.startQuery();
    settle();
    EXPECT_EQ(backend->walkCount(), 2u);
    EXPECT_EQ(relative(content), (Paths { "Docs/Zephyr/plan.txt" }));
}

TEST_F(MetadataWalkingBackendTest, WalksAgainOnlyWhenTheJournalSaysSomethingChangedBelow)
{
    auto journal = std::make_shared<testsupport::FakeFsEventJournal>();
    WalkingMetadataBackend::Options options;
    options.threads = 2;
    options.journal = journal;
    backend = WalkingMetadataBackend::make(options);

    int updates = 0;
    MetadataQuery query(backend);
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        MetadataQuery::didUpdateNotification,
        [&](const platform::Notification& note) { updates += note.object == &query; });
    query.setPredicateFromFormat(R"(kMDItemFSName like[cd] "*.txt")");
    query.setSearchScopes({ tree.path() });
    query.startQuery();
    settle();
    EXPECT_EQ(query.resultCount(), 2u);
    EXPECT_EQ(backend->walkCount(), 1u);

    struct Step {
        const char* what;
        std::string changedFolder; // empty: the journal has nothing
        std::string added; // a tree entry made before the look
        std::size_t walks;
        int updates;
        std::size_t results;
    };
    // Walks, updates and results are running totals for one query. A hidden folder or one outside
    // the scope costs a look but no walk. The last step walks, for a total of 3, yet leaves
    // updates at 1, because the matches stay the same.
    const std::vector<Step> steps {
        { "nothing changed: a look, no walk", "", "", 1, 0, 2 },
        { "a hidden folder changed", tree.path(".hidden"), ".hidden/more.txt=x", 1, 0, 2 },
        { "a folder outside changed", "/elsewhere/Docs", "", 1, 0, 2 },
        { "a match was added", tree.path("Docs/Zephyr"), "Docs/Zephyr/new.txt=x", 2, 1, 3 },
        { "a change that changes no match", tree.path("Docs"), "Docs/other.md=x", 3, 1, 3 },
    };
    std::size_t looks = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.added.empty())
            tree.add(step.added);
        if (!step.changedFolder.empty())
            journal->deliverOnNextReplay({ { step.changedFolder } });
        // Ten seconds make the next look due; the count of replays goes up by one with each step,
        // whether or not a walk follows.
        mainQueue->advance(10.0);
        settle();
        ASSERT_TRUE(journal->waitForReplays(++looks));
        EXPECT_EQ(backend->walkCount(), step.walks);
        EXPECT_EQ(updates, step.updates);
        EXPECT_EQ(query.resultCount(), step.results);
    }

    query.stopQuery();
    tree.add("Docs/another.txt=x");
    journal->deliverOnNextReplay({ { tree.path("Docs") } });
    mainQueue->advance(60.0);
    settle();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(backend->walkCount(), 3u) << "no walk for a stopped query";
    EXPECT_EQ(journal->replayStartIds().size(), looks) << "nor a look";
    // Each look asks only about what the walk covers.
    EXPECT_EQ(journal->askedBelow(), std::vector<std::vector<std::string>>(looks, { tree.path() }));
    // The observer refers to locals of this test, so it must not outlive them.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(MetadataWalkingBackendTest, WithoutAJournalAGatheredQueryIsNotWalkedAgain)
{
    MetadataQuery query(backend);
    query.setPredicateFromFormat(R"(kMDItemFSName like[cd] "*.txt")");
    query.setSearchScopes({ tree.path() });
    query.startQuery();
    settle();
    tree.add("Docs/new.txt=x");
    // Fifteen minutes without a journal bring neither a walk nor a waiting timer, and the added
    // file stays unseen.
    mainQueue->advance(900.0);
    settle();
    EXPECT_EQ(backend->walkCount(), 1u);
    EXPECT_EQ(backend->quietCheckCount(), 0u);
    EXPECT_EQ(mainQueue->pendingCount(), 0u) << "nothing waits on a timer";
    EXPECT_EQ(query.resultCount(), 2u);
}

TEST_F(MetadataWalkingBackendTest, WalksOnlyWhatCanGiveAResult)
{
    WalkingMetadataBackend::Options options;
    options.localComputerRoots = [] {
        return std::vector<std::string> { "/d/home", "/d/home/disk", "/d/other" };
    };
    // Making /d/home/disk a mount point puts it on a volume of its own, apart from the /d/home
    // around it.
    options.mountPoints = [] { return std::vector<std::string> { "/", "/d/home/disk" }; };
    const auto walking = WalkingMetadataBackend::make(options);

    using Folders = std::vector<std::string>;
    const std::string names = R"(kMDItemFSName like[cd] "*plan*")";
    const std::string content = R"(kMDItemTextContent like[cd] "plan")";
    const std::string authors = R"(kMDItemAuthors like[cd] "*anna*")";
    // An empty within sets no limit on the location. The folders in walkedElsewhere are read by
    // another engine, which spares this backend the ones it need not repeat.
    struct Row {
        const char* what;
        std::string predicate;
        Folders within;
        Folders walkedElsewhere;
        Folders walked;
    };
    // Locations are cut against the roots: /d takes in all three, /d/home/Docs narrows to itself.
    // A folder walked elsewhere covers its own volume only, so giving /d still leaves
    // /d/home/disk, and it covers names, sizes and dates but not content. The authors predicate
    // can match nothing and needs no walk, while its negation holds for items without authors and
    // needs one.
    const std::vector<Row> rows {
        { "the whole scope", names, {}, {}, { "/d/home", "/d/home/disk", "/d/other" } },
        { "only the location", names, { "/d/home/Docs/" }, {}, { "/d/home/Docs" } },
        { "a location inside another volume", names, { "/d/home/disk/x" }, {},
            { "/d/home/disk/x" } },
        { "a location holding a root", names, { "/d" }, {},
            { "/d/home", "/d/home/disk", "/d/other" } },
        { "nested locations, walked once", names, { "/d/home/a", "/d/home/a/b" }, {},
            { "/d/home/a" } },
        { "a hidden location the walk never meets", names, { "/d/home/.config" }, {}, {} },
        { "a location outside the scope", names, { "/srv" }, {}, {} },
        { "names the file-system engine reads too", names, { "/d/home/Docs" }, { "/d/home/Docs" },
            {} },
        { "sizes and dates alike", "kMDItemFSSize > 10 && kMDItemFSCreationDate > 0.0", { "/d" },
            { "/d" }, { "/d/home/disk" } },
        { "another volume below the engine's folder is its own", names, {}, { "/d/home" },
            { "/d/home/disk", "/d/other" } },
        { "content is read by no other walk", content, { "/d/home/Docs" }, { "/d/home/Docs" },
            { "/d/home/Docs" } },
        { "attributes no walk gives", authors, {}, {}, {} },
        { "...unless the predicate holds without them", "!(" + authors + ")", { "/d/other" }, {},
            { "/d/other" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto predicate = platform::Predicate::fromFormat(row.predicate);
        ASSERT_TRUE(predicate);
        EXPECT_EQ(walking->walkRoots(*predicate,
                      { { MetadataQuery::localComputerScope }, row.within, row.walkedElsewhere }),
            row.walked);
    }
}

TEST_F(MetadataWalkingBackendTest, AQueryWithNothingToWalkIsAnsweredAtOnce)
{
    // The first predicate asks for an attribute no walk gives; the second asks for names in a
    // folder walked elsewhere. Either way no folder is left to walk.
    for (const std::string predicate :
        { R"(kMDItemAuthors like[cd] "*anna*")", R"(kMDItemFSName like[cd] "*plan*")" }) {
        SCOPED_TRACE(predicate);
        MetadataQuery query(backend);
        query.setPredicateFromFormat(predicate);
        query.setSearchScopes({ tree.path() });
        query.setWithinFolders({ tree.path("Docs") });
        query.setFoldersWalkedElsewhere({ tree.path("Docs") });
        query.startQuery();
        // Here the queue is run without waiting for the backend: the answer must not depend on a
        // walk.
        mainQueue->runUntilIdle();
        EXPECT_FALSE(query.isGathering());
        EXPECT_TRUE(query.isStarted());
        EXPECT_EQ(query.resultCount(), 0u);
    }
    // Waits before counting, so that a walk begun late would be seen.
    backend->waitUntilIdle();
    EXPECT_EQ(backend->walkCount(), 0u);
}

TEST_F(MetadataWalkingBackendTest, AContentQueryWalksOnlyItsLocation)
{
    // The word is in README at the top and in a file inside Docs: only Docs is asked for.
    MetadataQuery query(backend);
    query.setPredicateFromFormat(R"(kMDItemTextContent like[cd] "zephyr")");
    query.setWithinFolders({ tree.path("Docs") });
    query.startQuery(); // the local computer: the tree
    settle();
    EXPECT_EQ(relative(query), (Paths { "Docs/report final.txt" }));
    EXPECT_EQ(backend->walkCount(), 1u);
}

// Reports a backend's search made, in order, from whichever thread made them.
struct ReportLog {
    struct Report {
        bool gatheringFinished;
        bool progress;
        std::vector<std::string> paths;
        bool everyMatchTold = false;
    };
    // Held while a report is added and also while onProgress runs, so that callback must not lock
    // it again.
    std::mutex mutex;
    std::vector<Report> reports;
    std::function<void()> onProgress = [] {};

    // The handler keeps a pointer to this log, which therefore has to outlive the search.
    platform::MetadataBackend::ReportHandler handler()
    {
        return [this](platform::MetadataReport report) {
            std::vector<std::string> paths;
            for (const auto& item : report.items)
                paths.push_back(item.path());
            std::lock_guard lock(mutex);
            reports.push_back({ report.gatheringFinished, report.progress, std::move(paths),
                report.everyMatchTold });
            if (report.progress)
                onProgress();
        };
    }
};

TEST_F(MetadataWalkingBackendTest, AFirstGatheringTellsItsMatchesAsTheyAreFound)
{
    // Forty files with the word, together with the report and README from the fixture, make the 42
    // matches expected below.
    for (int i = 0; i < 40; ++i)
        tree.add("Many/" + std::to_string(i) + ".txt=zephyr " + std::to_string(i));
    const auto predicate
        = platform::Predicate::fromFormat(R"(kMDItemTextContent like[cd] "zephyr")");
    ASSERT_TRUE(predicate);
    struct Row {
        const char* what;
        double secondsPerBatch; // how far the clock moves while a batch is told
        std::size_t fewestBatches;
        std::size_t mostBatches;
    };
    // Batches are spaced 0.1 s apart on the fake clock. If it stands still, one batch goes out at
    // once and the rest wait for the end, which makes two. Moving it 0.15 s for each batch makes
    // the next one due straight away; 42 is the most, as a batch is never empty and no match is
    // told twice.
    for (const Row& row : {
             Row { "the first match at once, the rest as the walk ends", 0.0, 2, 2 },
             Row { "a batch every 0.1 s", 0.15, 12, 42 },
         }) {
        SCOPED_TRACE(row.what);
        ReportLog log;
        log.onProgress = [&] { clock->advance(row.secondsPerBatch); };
        auto search = backend->start(*predicate, { tree.path() }, log.handler());
        settle();
        search->stop();
        std::lock_guard lock(log.mutex);
        ASSERT_FALSE(log.reports.empty());
        const auto& last = log.reports.back();
        EXPECT_TRUE(last.gatheringFinished);
        EXPECT_FALSE(last.progress);
        // The last report carries the whole set again, including what the batches told, not just
        // what is left over.
        EXPECT_EQ(last.paths.size(), 42u);
        std::set<std::string> told;
        for (std::size_t i = 0; i + 1 < log.reports.size(); ++i) {
            const auto& report = log.reports[i];
            EXPECT_TRUE(report.progress && !report.gatheringFinished) << "report " << i;
            EXPECT_FALSE(report.paths.empty());
            for (const auto& path : report.paths) {
                EXPECT_TRUE(told.insert(path).second) << path << " told twice";
                EXPECT_NE(std::find(last.paths.begin(), last.paths.end(), path), last.paths.end());
            }
        }
        // Every match was in a batch, and the end says so.
        EXPECT_EQ(told.size(), last.paths.size());
        EXPECT_TRUE(last.everyMatchTold);
        EXPECT_GE(log.reports.size() - 1, row.fewestBatches);
        EXPECT_LE(log.reports.size() - 1, row.mostBatches);
    }
}

TEST_F(MetadataWalkingBackendTest, AWalkAfterTheGatheringTellsNoBatches)
{
    auto journal = std::make_shared<testsupport::FakeFsEventJournal>();
    WalkingMetadataBackend::Options options;
    options.journal = journal;
    backend = WalkingMetadataBackend::make(options);
    ReportLog log;
    const auto predicate = platform::Predicate::fromFormat(R"(kMDItemFSName like[cd] "*.txt")");
    auto search = backend->start(*predicate, { tree.path() }, log.handler());
    settle();
    tree.add("Docs/new.txt=x");
    journal->deliverOnNextReplay({ { tree.path("Docs") } });
    mainQueue->advance(10.0);
    settle();
    ASSERT_TRUE(journal->waitForReplays(1));
    search->stop();
    EXPECT_EQ(backend->walkCount(), 2u);
    std::lock_guard lock(log.mutex);
    ASSERT_GE(log.reports.size(), 2u);
    // The report, the plan and the new file. This second walk gives the full list in one report
    // and does not announce the end of gathering again; the first report in the log shows that
    // batches were told earlier.
    EXPECT_EQ(log.reports.back().paths.size(), 3u);
    EXPECT_FALSE(log.reports.back().gatheringFinished);
    EXPECT_FALSE(log.reports.back().progress) << "the walk after the gathering tells all at once";
    EXPECT_TRUE(log.reports.front().progress);
}

TEST_F(MetadataWalkingBackendTest, StoppedBeforeItsWalkNeverWalks)
{
    MetadataQuery query(backend);
    query.setPredicateFromFormat(R"(kMDItemFSName like[cd] "*")");
    query.setSearchScopes({ tree.path() });
    query.startQuery();
    // Stopped before the main queue has had a turn, so the walk itself must be given up rather
    // than merely its reports dropped; walkCount tells the two apart.
    query.stopQuery();
    settle();
    EXPECT_EQ(backend->walkCount(), 0u);
    EXPECT_EQ(query.resultCount(), 0u);
}

TEST_F(MetadataWalkingBackendTest, LocalComputerScopeUsesItsRoots)
{
    MetadataQuery query(backend);
    query.setPredicateFromFormat(R"(kMDItemFSName == "plan.txt")");
    query.startQuery(); // no scopes: the local computer
    settle();
    EXPECT_EQ(relative(query), (Paths { "Docs/Zephyr/plan.txt" }));
}

TEST(ScopeWalker, ParallelWalkMeetsEveryEntryOnce)
{
    TempTree tree;
    std::set<std::string> expected;
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 8; ++b) {
            const std::string folder = "d" + std::to_string(a) + "/e" + std::to_string(b);
            tree.add(folder + "/f.txt=x");
            expected.insert(folder + "/f.txt");
            expected.insert(folder);
        }
        expected.insert("d" + std::to_string(a));
    }
    for (unsigned threads : { 1u, 4u }) {
        platform::ScopeWalker walker({ threads, true });
        std::mutex mutex;
        // A multiset keeps repeats. Comparing it as a set finds missing or extra entries, and
        // comparing the size, 8 + 64 + 64 = 136, finds entries met twice.
        std::multiset<std::string> seen;
        std::atomic<bool> cancelled { false };
        walker.walk(
            { tree.path() },
            [&](unsigned, const platform::WalkEntry& entry) {
                std::lock_guard lock(mutex);
                const std::string path = entry.directoryPath + "/" + std::string(entry.name);
                seen.insert(path.substr(tree.path().size() + 1));
            },
            cancelled);
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);
        EXPECT_EQ(seen.size(), expected.size());
    }
}

TEST(ScopeWalker, FoldersDeeperThanTheKernelsPathLimitAreWalked)
{
    // 40 folders of 200 characters: the deepest paths are about twice PATH_MAX.
    TempTree tree;
    // Each level adds 200 characters and a slash, so 40 levels give 8040, against a limit of 4096
    // on Linux.
    const std::string deepest = tree.addFolderChain(std::string(200, 'n'), 40);
    ASSERT_FALSE(deepest.empty());
    // Such a path is too long for a plain open(), so the folder is opened by the helper and the
    // file is made relative to its descriptor.
    const int fd = platform::openFolderAtPath(deepest);
    ASSERT_GE(fd, 0);
    const int file = ::openat(fd, "deepest.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);

    platform::ScopeWalker walker({ 2, true });
    std::mutex mutex;
    std::vector<std::string> found;
    std::atomic<bool> cancelled { false };
    walker.walk(
        { tree.path() },
        [&](unsigned, const platform::WalkEntry& entry) {
            std::lock_guard lock(mutex);
            if (entry.name == "deepest.txt")
                found.push_back(entry.directoryPath);
        },
        cancelled);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_GT(found.front().size(), 2u * PATH_MAX - 200);
}

TEST(ScopeWalker, NeverEntersSystemTrees)
{
    // Paths under /run count as system trees except below /run/media, where removable disks are
    // mounted. The match goes by whole path components, so /process is not taken for /proc.
    EXPECT_TRUE(platform::ScopeWalker::isSystemTree("/proc/self"));
    EXPECT_TRUE(platform::ScopeWalker::isSystemTree("/run/user/1000"));
    EXPECT_FALSE(platform::ScopeWalker::isSystemTree("/run/media/ann/USB"));
    EXPECT_FALSE(platform::ScopeWalker::isSystemTree("/process"));
}

} // namespace

namespace {

TEST(MetadataLocalComputerScope, HomeAndLocalDataVolumesButNotTheRootOrPseudoMounts)
{
    // Reads the real machine, so the checks are rules rather than exact lists: home comes first,
    // and neither / nor a system tree is among the roots.
    const auto roots = WalkingMetadataBackend::defaultLocalComputerRoots();
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front(), qEnvironmentVariable("HOME").toStdString()); // the test's HOME
    for (const auto& root : roots) {
        EXPECT_NE(root, "/");
        EXPECT_FALSE(platform::ScopeWalker::isSystemTree(root)) << root;
    }
}

TEST(MetadataLocalComputerScope, LeavesOutNetworkAndFuseVolumes)
{
    // Lines in the format of /proc/self/mountinfo, where the file system type follows the dash. Of
    // the seven mounts just the ext4 one at /media/me/Data is taken: / is not added as a root, and
    // the fuse, fuseblk and nfs4 types are left out, even for a fuseblk volume on a local device.
    const auto mounts
        = platform::parseMountInfo("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                   "30 22 8:2 / /media/me/Data rw - ext4 /dev/sda2 rw\n"
                                   "31 22 0:40 / /media/me/Phone rw - fuse.jmtpfs jmtpfs rw\n"
                                   "32 22 0:41 / /mnt/server rw - fuse.sshfs me@host: rw\n"
                                   "33 22 8:17 / /media/me/Windows rw - fuseblk /dev/sdb1 rw\n"
                                   "34 22 0:42 / /mnt/share rw - nfs4 host:/share rw\n"
                                   "35 22 0:43 / /srv/pool rw - fuse mergerfs rw\n");
    EXPECT_EQ(WalkingMetadataBackend::localComputerRoots("/home/me", mounts),
        (std::vector<std::string> { "/home/me", "/media/me/Data" }));
}

} // namespace
