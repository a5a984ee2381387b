/*
 * Drives ShowAppsCommandDataSource with a fake clock, main queue and metadata backend, and with a
 * temporary folder of desktop entries in place of the installed ones. An ordinary query is
 * answered on the calling thread from the applications already known, through a preload or an
 * earlier listing. A query with the show apps or games command starts a backend query instead,
 * whose reports pass through the main queue and then the merge queue to the recording handler. A
 * listing test therefore searches, makes the backend gather or update, and calls `deliver` before
 * it looks at the handler.
 */
#include "Dragnet/commands/ShowAppsCommand.h"
#include "Dragnet/commands/ShowAppsCommandDataSource.h"
#include "Dragnet/commands/SourceCommands.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/SearchAutoComplete.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeMetadataBackend.h"
#include "Platform/Services.h"
#include "Platform/desktop/ApplicationNames.h"
#include "QtPrinters.h"
#include "RecordingSearchDelegate.h"
#include "TempTree.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace trawler;
using testsupport::FakeMetadataBackend;
using testsupport::RecordingSearchDelegate;

namespace {

// The categories go in as given, so the caller supplies the separators: "Game;BoardGame;" becomes
// the line Categories=Game;BoardGame;.
std::string desktopEntry(const std::string& name, const std::string& categories = "Utility;")
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nCategories=" + categories
        + "\nExec=true\n";
}

// Member order matters here. Members are built from top to bottom, so the clock exists before the
// queue that takes it, and the services and the folder exist before the source. Destruction runs
// the other way, so the fixture lets go of the source before the services and the files.
class ShowApplicationsTest : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    std::shared_ptr<FakeMetadataBackend> backend = std::make_shared<FakeMetadataBackend>();
    platform::ScopedServices services {
        { .clock = clock, .mainQueue = mainQueue, .metadataBackend = backend }
    };

    // Two real entries and one text file in the same folder; the preload must pick up the first
    // two and skip readme.txt.
    testsupport::TempTree tree { "applications/",
        "applications/reporter.desktop=" + desktopEntry("Reporter"),
        "applications/chess.desktop=" + desktopEntry("Chess", "Game;BoardGame;"),
        "applications/readme.txt=not an entry" };
    std::string folder = tree.path("applications");
    // Reading only the temporary folder keeps the expected lists independent of what the machine
    // has installed. Making the source loads nothing; a test that needs the entries known calls
    // `startup` and then `waitForPreload`.
    std::shared_ptr<ShowAppsCommandDataSource> source
        = ShowAppsCommandDataSource::make({ { folder } });

    // Queries such as ": show apps" are parsed by the language, so the commands have to be
    // registered before a test calls `parse`.
    void SetUp() override { SourceCommands::registerWithLanguage(); }

    // The default location "/" takes in the temporary folder and the made-up system paths alike. A
    // test passes another location to put the entries out of reach.
    static QueryContainerPtr parse(const QString& text, const std::string& location = "/")
    {
        return std::make_shared<const QueryContainer>(
            text, SearchLocation(SearchLocationType::singleLocation(location), { location }));
    }

    // Lets a metadata report reach the source and its batch reach the handler.
    void deliver()
    {
        // The main queue goes first because running it is what hands a report on to the merge
        // queue. Waiting on the merge queue beforehand could find it still empty and return too
        // early.
        mainQueue->runUntilIdle();
        // The source may hold no query, for example when no listing has been started, so there may
        // be no merge queue to wait for.
        if (source->spotlightQuery)
            source->spotlightQuery->mergeQueue.waitUntilAllOperationsAreFinished();
    }

    static std::vector<std::string> paths(const std::vector<SearchResult>& results)
    {
        std::vector<std::string> out;
        for (const auto& result : results)
            out.push_back(result.path);
        return out;
    }

    std::vector<std::string> lastSearchResultPaths()
    {
        // The results are shared with the merging work, so their paths are copied while the lock
        // is held. Unlike `pathsToAllApps`, which answers empty when the lock is taken, this waits
        // its turn.
        source->lock.wait();
        auto out = paths(source->lastSearchResults);
        source->lock.signal();
        return out;
    }
};

TEST_F(ShowApplicationsTest, TheCreatorMakesAppsAndGamesCommands)
{
    const auto apps = std::dynamic_pointer_cast<ShowAppsCommand>(
        ShowAppsCommandCreator::create("listApps", {}));
    ASSERT_TRUE(apps);
    EXPECT_EQ(apps->type, ShowAppsCommandType::apps);
    // The extra argument has no say in the type: the command name alone makes this a games
    // command.
    const auto games = std::dynamic_pointer_cast<ShowAppsCommand>(
        ShowAppsCommandCreator::create("listGames", { std::any(1) }));
    ASSERT_TRUE(games);
    EXPECT_EQ(games->type, ShowAppsCommandType::games);
    // An unknown command name yields null rather than a default command.
    EXPECT_FALSE(ShowAppsCommandCreator::create("remembered", {}));

    EXPECT_EQ(apps->commandExample(), QStringLiteral("show apps"));
    EXPECT_EQ(games->commandExample(), QStringLiteral("show apps"));
    EXPECT_TRUE(apps->commandStopsWordBasedSearches());
    EXPECT_TRUE(apps->commandImpApply(SearchResult {}));

    const auto query = parse("report : show apps");
    ASSERT_TRUE(query->findCommand<ShowAppsCommand>());
    // Even with the word "report" in front, the command leaves the query with something to do, or
    // rather `isSomethingToDo` stays false for it.
    EXPECT_FALSE(query->isSomethingToDo());
    // The short form without "show" is parsed to the same command type.
    EXPECT_EQ(parse(": games")->findCommand<ShowAppsCommand>()->type, ShowAppsCommandType::games);
}

TEST_F(ShowApplicationsTest, ThePreloadReadsTheDesktopEntriesAndCompletionNamesThem)
{
    EXPECT_TRUE(source->pathsToAllApps().empty()) << "nothing before the preload";
    source->startup();
    // The second call must not load the entries again. The set below would hide duplicates, but
    // the exact list of names after it would show them.
    source->startup();
    source->waitForPreload();
    const auto all = source->pathsToAllApps();
    // Compared as sets because the order of the paths does not matter here, while the names below
    // are expected in sorted order.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()),
        (std::set<std::string> { folder + "/chess.desktop", folder + "/reporter.desktop" }));
    EXPECT_EQ(source->namesOfAllApps(),
        (QStringList { QStringLiteral("chess.desktop"), QStringLiteral("reporter.desktop") }));

    // While the lists are held, completion answers at once with nothing.
    source->lock.wait();
    // This thread holds the lock itself, so a call that waited for it would hang here instead of
    // returning an empty list.
    EXPECT_TRUE(source->pathsToAllApps().empty());
    EXPECT_TRUE(source->namesOfAllApps().isEmpty());
    source->lock.signal();
    // Both entries are back once the lock is free, which shows that the empty answer came from the
    // held lock and not from a lost list.
    EXPECT_EQ(source->pathsToAllApps().size(), 2u);
}

TEST_F(ShowApplicationsTest, AnOrdinaryQueryGetsMatchingKnownApplicationsAtOnce)
{
    source->startup();
    source->waitForPreload();
    struct Row {
        QString text;
        std::vector<std::string> expected;
    };
    // Each word has to match and case is ignored. "REPORT desktop" finds reporter.desktop, which
    // holds both words, while "report chess" finds nothing because neither entry holds both.
    const std::vector<Row> rows {
        { "report", { folder + "/reporter.desktop" } },
        { "REPORT desktop", { folder + "/reporter.desktop" } }, { "report chess", {} },
        { ": is folder", {} }, // no search words: nothing
        { "chess : content rules", { folder + "/chess.desktop" } }, // another command: still
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        auto handler = RecordingSearchDelegate::make();
        source->search(parse(row.text), handler);
        // Answered on the calling thread, before `search` returns, also when nothing matches.
        const auto reports = handler->reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].thread, std::this_thread::get_id());
        EXPECT_EQ(paths(reports[0].results), row.expected);
        EXPECT_EQ(reports[0].source, source);
    }
    // None of the rows started a metadata query, not even the one with another command, so the
    // answers came from the preloaded list alone.
    EXPECT_EQ(backend->startCount(), 0u);

    auto handler = RecordingSearchDelegate::make();
    // The same word found reporter.desktop in the first row, so only the location can be what
    // keeps it out.
    source->search(parse("report", "/elsewhere"), handler);
    EXPECT_TRUE(handler->allResults().empty()) << "outside the location";
}

TEST_F(ShowApplicationsTest, ApplicationsGoByTheNamesTheirEntriesGiveThem)
{
    testsupport::TempTree installed { "apps/",
        "apps/org.gnome.Calculator.desktop=[Desktop Entry]\nType=Application\nName=Calculator\n"
        "Name[de]=Rechner\nExec=true\n",
        "apps/org.gnome.Nautilus.desktop=[Desktop Entry]\nType=Application\nName=Files\n"
        "Name[de]=Dateien\nExec=true\n",
        "apps/nameless.desktop=[Desktop Entry]\nType=Application\nExec=true\n" };
    const std::string apps = installed.path("apps");
    // Has to be in place before `local` is made and preloaded, so that names are looked up in
    // German: the de_DE locale selects the Name[de] lines.
    platform::ScopedServices german { { .applicationNames
        = std::make_shared<platform::ApplicationNames>(
            std::vector { apps }, QStringLiteral("de_DE.UTF-8")) } };
    const auto local = ShowAppsCommandDataSource::make({ { apps } });
    local->startup();
    local->waitForPreload();

    // An entry without a name goes by its file name. The order ignores case: a plain comparison of
    // characters would put "nameless.desktop" after "Rechner", since capitals sort before small
    // letters.
    EXPECT_EQ(local->namesOfAllApps(), (QStringList { "Dateien", "nameless.desktop", "Rechner" }));

    const std::string calculator = apps + "/org.gnome.Calculator.desktop";
    const std::string files = apps + "/org.gnome.Nautilus.desktop";
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        { "dateien", { files } }, { "rech", { calculator } },
        { "nautilus", { files } }, // the file name still counts
        { "dateien rechner", {} }, { "files", {} }, // the English name is not the one shown here
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        auto handler = RecordingSearchDelegate::make();
        local->search(parse(QString::fromUtf8(text)), handler);
        EXPECT_EQ(paths(handler->allResults()), expected);
        // The search manager's own test of every result agrees.
        SearchResult found;
        // Both paths are tried for each text, so the filter must reject as well as accept:
        // "dateien" has to pass the Nautilus entry and fail the Calculator one.
        for (const std::string& path : { calculator, files }) {
            found.path = path;
            EXPECT_EQ(parse(QString::fromUtf8(text))->searchResultPassesQueryFiltering(found),
                std::find(expected.begin(), expected.end(), path) != expected.end())
                << path;
        }
    }

    // Completion offers the name, and Tab would write that name into the query.
    SearchAutoComplete::shared().setApplicationNamesSource(local);
    const auto completion = SearchAutoComplete::shared().suggestCompletion(*parse("rech"));
    // The completion object is shared by the whole process, so the source is taken out before the
    // assertion below, which would leave the test early on failure and keep `local` registered for
    // later tests.
    SearchAutoComplete::shared().setApplicationNamesSource(nullptr);
    ASSERT_TRUE(completion);
    // The completion is in lower case although the entry says "Rechner".
    EXPECT_EQ(completion->text, QStringLiteral("rechner"));
    EXPECT_TRUE(completion->isMainText);
}

TEST_F(ShowApplicationsTest, ListingAppsKeepsInstalledEntriesAndRemembersEachPathOnce)
{
    auto handler = RecordingSearchDelegate::make();
    EXPECT_TRUE(source->willReportFinished(*parse(": show apps")));
    EXPECT_FALSE(source->willReportFinished(*parse("tool"))) << "an answer from memory";
    source->search(parse(": show apps"), handler);
    // Stops the test here if no query was started, since the next check reads the first one.
    ASSERT_EQ(backend->startCount(), 1u);
    EXPECT_EQ(
        backend->started(0).predicate.text(), ShowAppsCommandDataSource::applicationsPredicate);

    const std::string entry = folder + "/reporter.desktop";
    const std::string system = "/usr/lib/tool.desktop"; // not in an applications folder
    const std::vector<platform::MetadataItem> items { FakeMetadataBackend::item(entry, 10),
        FakeMetadataBackend::item(system, 20) };
    backend->gather(items);
    deliver();
    // The search ends once the listing has gathered; the listing stays live.
    EXPECT_EQ(handler->finishedCount(), 1u);
    // The same two items come again, to tell what the handler is sent apart from what the source
    // remembers.
    backend->update(items);
    deliver();

    const auto batches = handler->reportsOfKind(RecordingSearchDelegate::Kind::results);
    ASSERT_EQ(batches.size(), 2u);
    // The system entry is dropped from both batches, and the second batch repeats the folder's
    // entry: the handler receives each report, duplicates included.
    EXPECT_EQ(paths(batches[0].results), std::vector<std::string> { entry });
    EXPECT_EQ(paths(batches[1].results), std::vector<std::string> { entry });
    EXPECT_EQ(handler->finishedCount(), 1u) << "a change adds rows, not a second end";
    // Every listed application is remembered, the system one too, each path once.
    EXPECT_EQ(lastSearchResultPaths(), (std::vector<std::string> { entry, system }));
    // No preload ran in this test, so chess.desktop is absent and both names come from the
    // listing.
    EXPECT_EQ(source->namesOfAllApps(),
        (QStringList { QStringLiteral("reporter.desktop"), QStringLiteral("tool.desktop") }));

    // A later ordinary query finds the listed applications too.
    auto later = RecordingSearchDelegate::make();
    source->search(parse("tool"), later);
    EXPECT_EQ(paths(later->allResults()), std::vector<std::string> { system });
    EXPECT_TRUE(*backend->started(0).stopped) << "the next search ends the listing";
}

TEST_F(ShowApplicationsTest, AListingWithAWordKeepsOnlyPathsHoldingIt)
{
    auto handler = RecordingSearchDelegate::make();
    source->search(parse("chess : show apps"), handler);
    // The fake reports both entries, so it is the source that has to drop the one without the
    // word.
    backend->gather({ FakeMetadataBackend::item(folder + "/reporter.desktop"),
        FakeMetadataBackend::item(folder + "/chess.desktop") });
    deliver();
    EXPECT_EQ(paths(handler->allResults()), std::vector<std::string> { folder + "/chess.desktop" });
}

TEST_F(ShowApplicationsTest, ListingGamesSkipsTheSystemTestAndLeavesTheLastListingAlone)
{
    auto apps = RecordingSearchDelegate::make();
    source->search(parse(": show apps"), apps);
    backend->gather({ FakeMetadataBackend::item(folder + "/reporter.desktop") });
    deliver();

    auto games = RecordingSearchDelegate::make();
    source->search(parse(": show games"), games);
    ASSERT_EQ(backend->startCount(), 2u);
    // A source runs one listing at a time: starting the games query has stopped the one for apps.
    EXPECT_TRUE(*backend->started(0).stopped);
    EXPECT_EQ(backend->started(1).predicate.text(), ShowAppsCommandDataSource::gamesPredicate);
    // This path lies outside the source's folder. The apps listing would drop such a path, as it
    // does with /usr/lib/tool.desktop, but a games listing reports it.
    backend->gather({ FakeMetadataBackend::item("/usr/games/chess.desktop") });
    deliver();
    EXPECT_EQ(paths(games->allResults()), std::vector<std::string> { "/usr/games/chess.desktop" });
    // Still the result of the apps listing; the games result did not replace it or join it.
    EXPECT_EQ(lastSearchResultPaths(), std::vector<std::string> { folder + "/reporter.desktop" });
}

TEST_F(ShowApplicationsTest, CompletionDuringBatchesNeverWaitsNorSeesAHalfChangedList)
{
    // With two entries known before the reader thread starts, an answer that is not empty must
    // hold at least two names.
    source->startup();
    source->waitForPreload();
    auto handler = RecordingSearchDelegate::make();
    source->search(parse(": show apps"), handler);
    std::vector<platform::MetadataItem> items;
    for (int i = 0; i < 200; ++i)
        items.push_back(
            FakeMetadataBackend::item(folder + "/app" + std::to_string(i) + ".desktop"));

    std::atomic<bool> done { false };
    std::atomic<int> answers { 0 };
    std::thread completer([&] {
        while (!done) {
            const auto names = source->namesOfAllApps();
            // Either nothing (busy) or both preloaded entries plus whole batches of the listing.
            if (!names.isEmpty()) {
                EXPECT_GE(names.size(), 2);
                ++answers;
            }
        }
    });
    // Repeating the same 200 items gives the reader many chances to meet a merge in progress, and
    // also checks that repeats do not make the list grow.
    for (int round = 0; round < 20; ++round) {
        backend->update(items);
        deliver();
    }
    // Must be set before the join, as the reader loops until it sees it.
    done = true;
    completer.join();
    // Without this the test could pass on empty answers alone, never having checked a list.
    EXPECT_GT(answers.load(), 0);
    // The 20 rounds report 4000 items, but only 200 distinct paths join the 2 preloaded ones.
    EXPECT_EQ(source->pathsToAllApps().size(), 202u);
}

TEST_F(ShowApplicationsTest, DesktopEntriesOfTheApplicationsFoldersAreApplications)
{
    const auto& folders = ShowAppsCommandDataSource::defaultApplicationFolders();
    // The checks below call `front`, which is undefined on an empty list.
    ASSERT_FALSE(folders.empty());
    EXPECT_TRUE(ShowAppsCommandDataSource::isApplicationEntry(folders.front() + "/a.desktop"));
    // Entries in a subfolder count too.
    EXPECT_TRUE(ShowAppsCommandDataSource::isApplicationEntry(folders.front() + "/kde/a.desktop"));
    EXPECT_FALSE(ShowAppsCommandDataSource::isApplicationEntry(folders.front() + "/a.txt"));
    // The path begins with the folder's text but names a file beside it, not in it. For a folder
    // /x/apps this is /x/apps.desktop, so comparing prefixes without the slash would wrongly
    // accept it.
    EXPECT_FALSE(ShowAppsCommandDataSource::isApplicationEntry(folders.front() + ".desktop"));
    EXPECT_FALSE(ShowAppsCommandDataSource::isApplicationEntry("/opt/a.desktop"));
}

} // namespace
