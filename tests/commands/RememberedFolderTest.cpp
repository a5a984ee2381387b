/*
 * Follows a remembered folder from the stored list to the search results: a query that names it
 * after the colon is parsed into a KnownDirectoriesCommand, and KnownDirectoriesSearch walks that
 * command's folder and reports to a recording delegate. The fixture builds a real directory tree,
 * registers the language and stores the folder in the user defaults; parsing relies on both of
 * these having happened. The walk is called directly and its results are read as soon as it
 * returns, except in the last test, where search() reports from another thread.
 */
#include "Dragnet/commands/KnownDirectoriesCommand.h"
#include "Dragnet/commands/KnownDirectoriesSearch.h"
#include "Dragnet/commands/SourceCommands.h"
#include "Dragnet/core/RememberedFolders.h"
#include "Dragnet/language/QueryContainer.h"
#include "Platform/foundation/UserDefaults.h"
#include "RecordingSearchDelegate.h"
#include "TempTree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

using namespace trawler;
using testsupport::RecordingSearchDelegate;
using testsupport::TempTree;

namespace {

// Members are built in the order they stand in: folder asks tree for its path, so tree has to come
// first.
class RememberedFolderTest : public ::testing::Test {
protected:
    // A remembered folder "projects" with hidden entries, two levels and a word to find.
    TempTree tree { "projects/", "projects/report.txt", "projects/.secret.txt", "projects/.git/",
        "projects/.git/report.txt", "projects/old/", "projects/old/report-2019.txt",
        "projects/old/deep/", "projects/old/deep/report-2018.txt", "projects/notes.md" };
    std::string folder = tree.path("projects");

    void SetUp() override
    {
        SourceCommands::registerWithLanguage();
        RememberedFolders::add(QString::fromStdString(folder));
    }
    void TearDown() override
    {
        // The list lives in the user defaults, outside the fixture. Removing the key also drops
        // folders a test added itself, such as "recipes" and "gone", so the next test starts with
        // "projects" alone.
        platform::UserDefaults::standard()->removeObjectForKey(
            RememberedFolders::RememberedFoldersKey);
    }

    // The default location does not contain the test folder, so what a query finds there comes
    // from the command and not from the location.
    static QueryContainerPtr parse(const QString& text, const std::string& location = "/nowhere")
    {
        return std::make_shared<const QueryContainer>(
            text, SearchLocation(SearchLocationType::singleLocation(location), { location }));
    }

    // Returns the paths in the order they were reported. The handler stays in lastHandler for
    // checks on finish counts and batches, and the next call replaces it. With stopAtOnce the
    // handler asks for the stop before the walk begins.
    std::vector<std::string> walk(const QString& text, bool stopAtOnce = false)
    {
        auto handler = RecordingSearchDelegate::make();
        handler->setShouldStop(stopAtOnce);
        lastHandler = handler;
        KnownDirectoriesSearch::walk(
            std::make_shared<KnownDirectoriesSearch>(), parse(text), handler);
        std::vector<std::string> paths;
        for (const auto& result : handler->allResults())
            paths.push_back(result.path);
        return paths;
    }

    // Cuts off the folder and the slash after it, which leaves "old/deep" for the folder two
    // levels down. Each path must lie below the folder: substr throws if one is shorter than
    // folder.size() + 1.
    std::vector<std::string> relative(const std::vector<std::string>& paths) const
    {
        std::vector<std::string> out;
        for (const auto& path : paths)
            out.push_back(path.substr(folder.size() + 1));
        return out;
    }

    std::shared_ptr<RecordingSearchDelegate> lastHandler;
};

SentenceComponent word(const QString& text)
{
    SentenceComponent made;
    made.textLowered = text.toLower();
    made.textOriginalCase = text;
    return made;
}

TEST_F(RememberedFolderTest, TheParserReadsRememberedNamesAfresh)
{
    // The capital letter matters: the folder is called "projects", so this finds it only if case
    // is ignored.
    const SentenceComponent projects = word("Projects");
    const auto found = KnownDirectoriesCreator::rememberedFolderNameVariable(
        std::span<const SentenceComponent>(&projects, 1));
    ASSERT_TRUE(found);
    EXPECT_EQ(std::any_cast<QString>(found->value), QString::fromStdString(folder));
    EXPECT_EQ(found->numberOfConsumedWords, 1);

    const SentenceComponent other = word("recipes");
    EXPECT_FALSE(KnownDirectoriesCreator::rememberedFolderNameVariable(
        std::span<const SentenceComponent>(&other, 1)));
    // The same word is unknown before this line and known after it, so names are looked up at each
    // call and not kept from the registration. The folder need not exist, as nothing has created
    // "recipes" on disk.
    RememberedFolders::add(QString::fromStdString(tree.path("recipes")));
    EXPECT_TRUE(KnownDirectoriesCreator::rememberedFolderNameVariable(
        std::span<const SentenceComponent>(&other, 1)));
    EXPECT_FALSE(KnownDirectoriesCreator::rememberedFolderNameVariable({}));
}

TEST_F(RememberedFolderTest, TheCreatorMakesBothFormsAndNothingElse)
{
    const std::vector<std::any> path { QString("/x") };
    const auto deep = std::dynamic_pointer_cast<KnownDirectoriesCommand>(
        KnownDirectoriesCreator::create("remembered", path));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->directory, QString("/x"));
    EXPECT_FALSE(deep->shallow);
    const auto shallow = std::dynamic_pointer_cast<KnownDirectoriesCommand>(
        KnownDirectoriesCreator::create("rememberedShallow", path));
    ASSERT_TRUE(shallow);
    EXPECT_TRUE(shallow->shallow);

    EXPECT_FALSE(KnownDirectoriesCreator::create("inside", path));
    EXPECT_FALSE(KnownDirectoriesCreator::create("remembered", {}));
    // An int where a QString is expected must give no command, and no std::bad_any_cast may
    // escape.
    EXPECT_FALSE(KnownDirectoriesCreator::create("remembered", { std::any(42) }));

    EXPECT_TRUE(deep->commandStopsWordBasedSearches());
    EXPECT_FALSE(deep->commandIsOnlyAFilter());
    EXPECT_EQ(deep->commandExample(), QString());
    // The command switches the location check off and leaves the word it was handed unchanged.
    QuerySearchArguments hints;
    hints.word = QStringLiteral("kept");
    deep->commandImpQuerySearchArguments(hints);
    EXPECT_FALSE(hints.checkPathForResults);
    EXPECT_EQ(hints.word, QStringLiteral("kept"));
}

TEST_F(RememberedFolderTest, AQueryNamingTheFolderStopsTheEnginesAndSkipsTheLocationTest)
{
    const auto query = parse("report : projects");
    const auto command = query->findCommand<KnownDirectoriesCommand>();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->directory, QString::fromStdString(folder));
    EXPECT_FALSE(command->shallow);
    EXPECT_TRUE(query->invalidCommandAreaWords.empty());
    EXPECT_FALSE(query->isSomethingToDo());
    // The query's location is /nowhere, yet this file passes, because the command has switched the
    // location check off.
    EXPECT_TRUE(query->pathIsInQueryLocation(folder + "/report.txt"));

    const auto shallow = parse("report : projects shallow")->findCommand<KnownDirectoriesCommand>();
    ASSERT_TRUE(shallow);
    EXPECT_TRUE(shallow->shallow);
    EXPECT_FALSE(parse("report : recipes")->findCommand<KnownDirectoriesCommand>());
}

TEST_F(RememberedFolderTest, TheFolderAloneListsItsOwnVisibleEntriesThenFinishes)
{
    // With no word to match, the walk stays on the first level: the hidden ".secret.txt" and
    // ".git" are skipped, and nothing inside "old" is reported.
    const auto paths = relative(walk(": projects"));
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()),
        (std::set<std::string> { "report.txt", "old", "notes.md" }));
    EXPECT_EQ(lastHandler->finishedCount(), 1u);
    EXPECT_EQ(lastHandler->batchesAfterFinished(), 0);
    const auto finished = lastHandler->reportsOfKind(RecordingSearchDelegate::Kind::finished);
    EXPECT_EQ(finished[0].query->baseString, QStringLiteral(": projects"));
    for (const auto& result : lastHandler->allResults()) {
        EXPECT_FALSE(result.diskKey);
        EXPECT_FALSE(result.maybeStale);
        ASSERT_TRUE(result.isDirectory);
        EXPECT_EQ(*result.isDirectory, result.path == folder + "/old");
    }
}

TEST_F(RememberedFolderTest, AWordOrAnotherCommandWalksTheWholeTreeBreadthFirst)
{
    // Three entries lie on the first level, two in "old" and one in "old/deep". "notes.md" is
    // among them although it lacks the word: the walk reports what it meets and leaves the
    // matching to its receiver. The order within a level is free, so levels are compared as sets.
    const auto paths = relative(walk("report : projects"));
    ASSERT_EQ(paths.size(), 6u);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.begin() + 3),
        (std::set<std::string> { "report.txt", "old", "notes.md" }));
    EXPECT_EQ(std::set<std::string>(paths.begin() + 3, paths.begin() + 5),
        (std::set<std::string> { "old/report-2019.txt", "old/deep" }));
    EXPECT_EQ(paths[5], "old/deep/report-2018.txt");

    EXPECT_EQ(walk("report : projects shallow").size(), 3u);
    EXPECT_EQ(walk(": projects shallow").size(), 3u);
}

TEST_F(RememberedFolderTest, ANameThatIsNotUtf8IsFoundAndLeadsBackToItsFile)
{
    // A lone E9 byte is not valid UTF-8, so the path must be carried as bytes; a detour through
    // QString would replace it and lstat would find no such file. The space also ends the hex
    // escape.
    tree.add("projects/old/caf\xE9 report.txt");
    const auto paths = walk("report : projects");
    const std::string expected = folder + "/old/caf\xE9 report.txt";
    ASSERT_EQ(std::count(paths.begin(), paths.end(), expected), 1);
    struct stat info { };
    EXPECT_EQ(::lstat(expected.c_str(), &info), 0);
}

TEST_F(RememberedFolderTest, AMissingFolderAStopAndAQueryWithoutTheCommand)
{
    // Stopped before the first folder: an empty last batch, then finished.
    EXPECT_TRUE(walk("report : projects", true).empty());
    EXPECT_EQ(lastHandler->finishedCount(), 1u);

    // A folder that is gone still ends in a finished report, so a receiver that counts on one is
    // not left waiting. A query without the command gets no report at all, not even finished.
    RememberedFolders::add(QString::fromStdString(tree.path("gone")));
    EXPECT_TRUE(walk(": gone").empty());
    EXPECT_EQ(lastHandler->finishedCount(), 1u);

    EXPECT_TRUE(walk("report").empty());
    EXPECT_EQ(lastHandler->finishedCount(), 0u);
    EXPECT_TRUE(lastHandler->reports().empty());
}

TEST_F(RememberedFolderTest, ASearchWalksOnAThreadOfItsOwn)
{
    auto handler = RecordingSearchDelegate::make();
    const auto source = std::make_shared<KnownDirectoriesSearch>();
    source->search(parse("report : projects"), handler);
    // The walk runs beside the test, so the results are complete only after this wait.
    ASSERT_TRUE(handler->waitForFinished());
    EXPECT_EQ(handler->allResults().size(), 6u);
    for (const auto& report : handler->reports()) {
        EXPECT_NE(report.thread, std::this_thread::get_id());
        EXPECT_EQ(report.source, source);
    }
    EXPECT_EQ(source->debugDescription(), "KnownDirectoriesSearch");
    EXPECT_FALSE(source->searchNeverEnds());
}

} // namespace
