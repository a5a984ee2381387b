/*
 * Checks the commands that search file contents, metadata and authors, from the typed query down
 * to the metadata backend and back to the delegates. A data source turns the command of its kind
 * into a predicate, runs it as one backend query and passes on the batches, followed by a finished
 * report. The fixture puts fakes in place of the clock, the main queue and the backend, so a test
 * decides when items are gathered, when queued work runs and when time passes. One test runs a
 * real walk over a temporary folder instead. Delivery is asynchronous, so the main queue has to be
 * run first and the merge or return queue awaited after it before reports are examined.
 */
#include "Dragnet/commands/SearchManager.h"
#include "Dragnet/commands/SourceCommands.h"
#include "Dragnet/commands/SpotlightCommandDataSource.h"
#include "Dragnet/commands/SpotlightCommandSearch.h"
#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "Dragnet/engines/SpotlightQuery.h"
#include "Dragnet/language/QueryContainer.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeMetadataBackend.h"
#include "Platform/Services.h"
#include "Platform/metadata/MetadataItem.h"
#include "Platform/metadata/Predicate.h"
#include "Platform/metadata/WalkingMetadataBackend.h"
#include "RecordingManagerDelegate.h"
#include "RecordingSearchDelegate.h"
#include "TempTree.h"

#include <gtest/gtest.h>

using namespace trawler;
using testsupport::FakeMetadataBackend;
using testsupport::RecordingSearchDelegate;

namespace {

// Builds a component without the parser, so that one component can hold a text with a space in it.
// Both spellings are filled in, which lets a test see which of them a creator uses.
SentenceComponent word(const QString& text)
{
    SentenceComponent made;
    made.textLowered = text.toLower();
    made.textOriginalCase = text;
    return made;
}

class SpotlightContentTest : public ::testing::Test {
protected:
    // The order of these members matters: the main queue is built on the clock, and the services
    // take all three. Destruction runs backwards, so the services are put back before the fakes
    // lose the fixture's references.
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>();
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue
        = std::make_shared<testsupport::FakeMainQueue>(clock);
    std::shared_ptr<FakeMetadataBackend> backend = std::make_shared<FakeMetadataBackend>();
    platform::ScopedServices services {
        { .clock = clock, .mainQueue = mainQueue, .metadataBackend = backend }
    };

    // The language has to know the commands before parse is called, or a text such as ": content
    // budget" would not yield a command.
    void SetUp() override { SourceCommands::registerWithLanguage(); }
    // The manager hands what it found to the application's catalog, whose queue outlives the
    // test and reads the services: they are put back only once it has done so.
    void TearDown() override
    {
        DiskCatalogDataEngine::shared()->catalogsAccessQueue.waitUntilIdle();
    }

    // The folder need not exist, because the fake backend reports whatever items a test hands it.
    static QueryContainerPtr parse(const QString& text)
    {
        return std::make_shared<const QueryContainer>(
            text, SearchLocation(SearchLocationType::singleLocation("/data"), { "/data" }));
    }

    // The literal is given with its quotes and wildcards, since content searches use none of the
    // stars that metadata and author searches add.
    static std::string clause(const char* attribute, const char* literal)
    {
        return std::string(attribute) + " like[cd] " + literal;
    }
};

TEST_F(SpotlightContentTest, CreatorsTakeTheFirstWordLowerCased)
{
    const std::vector<std::any> args { word("Annual Report") };
    const auto content = std::dynamic_pointer_cast<SpotlightContentSearch>(
        SpotlightContentSearchCommandCreator::create("spotlightContent", args));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->contentString, QStringLiteral("annual report"));
    EXPECT_EQ(content->commandExample(), QStringLiteral("content \"**annual report**\""));
    // This creator does not look at the key: "whatever" works as well as a real one.
    const auto metadata = std::dynamic_pointer_cast<SpotlightMetadataSearch>(
        SpotlightMetadataSearchCommandCreator::create("whatever", args));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->commandExample(), QStringLiteral("metadata \"**annual report**\""));
    const auto author = std::dynamic_pointer_cast<SpotlightAuthorSearch>(
        SpotlightAuthorSearchCommandCreator::create("author", args));
    ASSERT_TRUE(author);
    EXPECT_EQ(author->content, QStringLiteral("annual report"));
    EXPECT_EQ(author->commandExample(), QStringLiteral("author \"**annual report**\""));

    // Even an empty result passes commandImpApply, so these commands reject nothing afterwards.
    // The selection rests on the backend query alone.
    for (const auto& command : { std::shared_ptr<CommandImplementation>(content),
             std::shared_ptr<CommandImplementation>(metadata),
             std::shared_ptr<CommandImplementation>(author) }) {
        EXPECT_TRUE(command->commandStopsWordBasedSearches());
        EXPECT_FALSE(command->commandIsOnlyAFilter());
        EXPECT_TRUE(command->commandImpApply(SearchResult {}));
        EXPECT_TRUE(command->commandImpExtraSearchStrings().isEmpty());
    }
    EXPECT_FALSE(SpotlightContentSearchCommandCreator::create("spotlightContent", {}));
    // An argument that holds a plain QString instead of a SentenceComponent must be refused, just
    // like an empty list.
    EXPECT_FALSE(SpotlightAuthorSearchCommandCreator::create("author", { std::any(QString("x")) }));
}

TEST_F(SpotlightContentTest, PredicatesNameEveryAttributeForEveryWordInOrder)
{
    const SpotlightMetadataSearchDataSource metadata;
    const auto predicate = metadata.predicateFor(*parse(": metadata \"Berlin Wall\""));
    ASSERT_TRUE(predicate);
    const std::string separator = " || ";
    std::vector<std::string> clauses;
    // Splits the predicate at its separators. For the last clause find returns npos, and substr
    // cuts the oversized length down to the end of the text, so that clause is stored before the
    // loop ends.
    for (std::size_t from = 0;;) {
        const std::size_t at = predicate->find(separator, from);
        clauses.push_back(predicate->substr(from, at - from));
        if (at == std::string::npos)
            break;
        from = at + separator.size();
    }
    // With two words, 78 clauses stand for 39 attributes. Attributes form the outer order and
    // words the inner one: clauses 0 and 1 are the title with "berlin" and "wall", and clause 2
    // starts the next attribute.
    ASSERT_EQ(clauses.size(), 78u);
    EXPECT_EQ(clauses[0], clause("kMDItemTitle", "\"*berlin*\""));
    EXPECT_EQ(clauses[1], clause("kMDItemTitle", "\"*wall*\""));
    EXPECT_EQ(clauses[2], clause("kMDItemMusicalGenre", "\"*berlin*\""));
    EXPECT_EQ(clauses[77], clause("kMDItemTimeSignature", "\"*wall*\""));
    EXPECT_TRUE(platform::Predicate::fromFormat(*predicate).has_value());

    const SpotlightAuthorSearchDataSource author;
    const auto people = author.predicateFor(*parse(": author smith"));
    ASSERT_TRUE(people);
    EXPECT_EQ(people->rfind(clause("kMDItemAuthors", "\"*smith*\""), 0), 0u);
    // Each separator has two bars, so 14 bars are 7 separators between 8 clauses, one for each
    // author attribute with the single word.
    EXPECT_EQ(std::count(people->begin(), people->end(), '|'), 14);

    const SpotlightContentSearchDataSource content;
    // A content search keeps the phrase whole, including its double space, whereas the metadata
    // search above makes a clause of each word.
    EXPECT_EQ(content.predicateFor(*parse(": content \"Annual  Report\"")),
        clause("kMDItemTextContent", "\"annual  report\""));
    // No predicate comes back when the query lacks a command of the source's own kind. That is how
    // several sources can be offered the same query and only the matching ones run.
    EXPECT_EQ(content.predicateFor(*parse("report")), std::nullopt);
    EXPECT_EQ(metadata.predicateFor(*parse(": content x")), std::nullopt);
    // Only the first command of a kind counts.
    EXPECT_EQ(content.predicateFor(*parse(": content first content second")),
        clause("kMDItemTextContent", "\"first\""));
}

TEST_F(SpotlightContentTest, QuotesAndBackslashesStayInsideTheLiteral)
{
    struct Row {
        QString typed;
        std::string literal;
    };
    // Quotes and backslashes both need escaping. If only the quote were escaped, the typed a\"
    // would turn into a\\", where the two backslashes form a pair and the quote ends the literal
    // early. A backslash at the end, as in c:\temp\, would swallow the closing quote in the same
    // way. Stars and question marks are passed through unchanged.
    for (const Row& row :
        { Row { R"(say "hi")", R"("say \"hi\"")" }, Row { R"(c:\temp\)", R"("c:\\temp\\")" },
            Row { R"(a\" || b)", R"("a\\\" || b")" }, Row { "wild*card?", R"("wild*card?")" } }) {
        SCOPED_TRACE(row.typed.toStdString());
        EXPECT_EQ(SpotlightCommandDataSource::quoted(row.typed), row.literal);
        const std::string predicate
            = "kMDItemTextContent like[cd] " + SpotlightCommandDataSource::quoted(row.typed);
        const auto parsed = platform::Predicate::fromFormat(predicate);
        ASSERT_TRUE(parsed.has_value());
        // One comparison whose literal is the typed text, whatever it holds.
        platform::MetadataItem item;
        // The text stands between other characters, so the content comparison has to find it
        // inside a longer value although the literal has no stars around it.
        item.setValue(platform::kMDItemTextContent, "x " + row.typed.toStdString() + " y");
        // The star is not escaped, so the row that has one checks just the quoting and that the
        // predicate can be parsed.
        if (!row.typed.contains('*')) {
            EXPECT_TRUE(parsed->evaluate(item));
        }
    }
    // Blank text holds no words and gives an empty string, not clauses with empty patterns.
    EXPECT_EQ(SpotlightCommandDataSource::anyAttributeHoldsAnyWordPredicate(
                  SpotlightAuthorSearchDataSource::attributes(), "   "),
        "");
}

TEST_F(SpotlightContentTest, ASourceRunsOneQueryForItsKindAndStopsThePreviousOne)
{
    auto source = std::make_shared<SpotlightContentSearchDataSource>();
    auto handler = RecordingSearchDelegate::make();
    // A query without a content command also produces no finished report, which the count of 1 at
    // the end of the test relies on.
    source->search(parse("report"), handler);
    EXPECT_EQ(backend->startCount(), 0u) << "no command of its kind: nothing runs";

    source->search(parse(": content budget"), handler);
    ASSERT_EQ(backend->startCount(), 1u);
    EXPECT_EQ(backend->started(0).predicate.text(), R"(kMDItemTextContent like[cd] "budget")");
    backend->gather({ FakeMetadataBackend::item("/elsewhere/budget.txt", 5) });
    // Gathered items reach the source through the main queue, which puts them on the merge queue.
    // Awaiting the merge queue first would find it empty.
    mainQueue->runUntilIdle();
    source->spotlightQuery->mergeQueue.waitUntilAllOperationsAreFinished();
    const auto batches = handler->reportsOfKind(RecordingSearchDelegate::Kind::results);
    ASSERT_EQ(batches.size(), 1u);
    // The item lies outside the /data folder of the query and is reported all the same: the source
    // does not check locations.
    EXPECT_EQ(batches[0].results.at(0).path, "/elsewhere/budget.txt");
    EXPECT_EQ(batches[0].source, source);

    // A new search on the same source has to stop the running backend query, otherwise two live
    // queries would report to one handler.
    source->search(parse(": content other"), handler);
    ASSERT_EQ(backend->startCount(), 2u);
    EXPECT_TRUE(*backend->started(0).stopped);
    source->searchShouldStop();
    EXPECT_TRUE(*backend->started(1).stopped);
    // Stopping also lets go of the handler, so nothing can be reported to it any more and the
    // query does not keep it alive.
    EXPECT_FALSE(source->spotlightQuery->handler);
    EXPECT_EQ(handler->finishedCount(), 1u) << "finished once, after the first gathering";
    EXPECT_EQ(handler->reportsOfKind(RecordingSearchDelegate::Kind::invalidQuery).size(), 0u);
}

TEST_F(SpotlightContentTest, ASourceReportsFinishedAfterItsGatheredBatchesAndNotForAStoppedRun)
{
    auto source = std::make_shared<SpotlightMetadataSearchDataSource>();
    auto handler = RecordingSearchDelegate::make();
    const auto query = parse(": metadata anna");
    source->search(query, handler);
    source->search(query, handler); // the first run is stopped before it gathers
    ASSERT_EQ(backend->startCount(), 2u);
    // Items arriving for the stopped first run must be dropped. Only b.txt from the second run may
    // show up, and the finished report belongs to that run alone.
    backend->gather({ FakeMetadataBackend::item("/data/a.txt", 1) }, 0);
    backend->gather({ FakeMetadataBackend::item("/data/b.txt", 1) }, 1);
    mainQueue->runUntilIdle();
    source->spotlightQuery->mergeQueue.waitUntilAllOperationsAreFinished();
    const auto& reports = handler->reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, RecordingSearchDelegate::Kind::results);
    EXPECT_EQ(reports[0].results.at(0).path, "/data/b.txt");
    EXPECT_EQ(reports[1].kind, RecordingSearchDelegate::Kind::finished);
    // This compares pointers: the report must carry the very query object that was passed to
    // search.
    EXPECT_EQ(reports[1].query, query);

    // Later changes still arrive, without a second finished report.
    backend->update({ FakeMetadataBackend::item("/data/b.txt", 1),
        FakeMetadataBackend::item("/data/c.txt", 1) });
    // The update lists b.txt again together with the new c.txt. It leads to one further batch,
    // which makes 2 in all, while the finished count stays at 1.
    mainQueue->runUntilIdle();
    source->spotlightQuery->mergeQueue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(handler->reportsOfKind(RecordingSearchDelegate::Kind::results).size(), 2u);
    EXPECT_EQ(handler->finishedCount(), 1u);

    // A predicate the parser refuses finds nothing, and says so at once.
    struct Refused final : SpotlightCommandDataSource {
        std::string debugDescription() const override { return "Refused"; }
        std::optional<std::string> predicateFor(const QueryContainer&) const override
        {
            // The operator has no literal after it, so the predicate cannot be parsed.
            return "kMDItemFSName like";
        }
    };
    auto refusing = std::make_shared<Refused>();
    auto refused = RecordingSearchDelegate::make();
    // No queue is run before the checks below, so the finished report must be made within this
    // call. Without it a caller would wait for a query that was not started.
    refusing->search(query, refused);
    EXPECT_EQ(backend->startCount(), 2u);
    EXPECT_EQ(refused->finishedCount(), 1u);
}

// Content and author searches through the manager and the walking backend on a small tree: the
// search ends with the final count once everything has been gathered, also when two commands
// each run a query.
TEST_F(SpotlightContentTest, ContentMetadataAndAuthorSearchesEndOnceGathered)
{
    testsupport::TempTree tree({ "notes/", "notes/todo.txt=TODO: write the report\n",
        "notes/done.txt=nothing left\n", "notes/todo-list.md=TODO again\n", "anna/" });
    platform::WalkingMetadataBackend::Options options;
    options.threads = 2;
    // Keeps the walk inside the temporary tree, so the result does not depend on the machine's
    // other files.
    options.localComputerRoots = [root = tree.path()] { return std::vector { root }; };
    const auto walking = platform::WalkingMetadataBackend::make(options);
    // Replaces the fixture's backend for this test while keeping its clock and main queue, which
    // are still run by hand.
    platform::ScopedServices withWalk(
        { .clock = clock, .mainQueue = mainQueue, .metadataBackend = walking });

    struct Row {
        QString text;
        std::set<std::string> found;
    };
    const std::vector<Row> rows {
        { ": containing todo", { tree.path("notes/todo.txt"), tree.path("notes/todo-list.md") } },
        { ": author anna", {} },
        // The content holds "report" in one file; the names of two hold "todo".
        { ": content report metadata todo",
            { tree.path("notes/todo.txt"), tree.path("notes/todo-list.md") } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        auto delegate = testsupport::RecordingManagerDelegate::make();
        auto manager = SearchManager::make(delegate, SystemItems::included);
        manager->searchFor(std::make_shared<const QueryContainer>(row.text,
            SearchLocation(SearchLocationType::singleLocation(tree.path()), { tree.path() })));
        // The main queue and the walk's threads can give each other new work, so they are drained
        // in turn for several rounds. The extra run after the loop handles what the last walk
        // posted.
        for (int round = 0; round < 5; ++round) {
            mainQueue->runUntilIdle();
            walking->waitUntilIdle();
        }
        mainQueue->runUntilIdle();
        ASSERT_TRUE(delegate->waitForFinished());
        // Waiting for the finished report is not enough: a second one could still be on its way,
        // and the count below has to see it.
        manager->waitUntilReturnQueueIsIdle();
        EXPECT_EQ(delegate->count(testsupport::RecordingManagerDelegate::Kind::finished), 1u);
        EXPECT_EQ(delegate->deliveredPathSet(), row.found);
        const auto found
            = delegate->reportsOfKind(testsupport::RecordingManagerDelegate::Kind::foundItems);
        // The total grows from report to report, so the last one holds the final count. No report
        // at all stands for zero.
        EXPECT_EQ(found.empty() ? 0 : found.back().total, std::int64_t(row.found.size()));
        manager->stop();
    }
}

// A content walk that is still gathering when its query's time runs out would otherwise keep the
// window "Searching..." for ever: the search ends then.
TEST_F(SpotlightContentTest, ASearchWhoseWalkOutlastsTheQueryTimeLimitEnds)
{
    auto delegate = testsupport::RecordingManagerDelegate::make();
    auto manager = SearchManager::make(delegate, SystemItems::included);
    manager->searchFor(parse(": containing budget"));
    ASSERT_EQ(backend->startCount(), 1u);
    // The backend gathers nothing in this test, so time alone can end the search. One second
    // before the limit nothing may have finished yet, and the return queue is awaited so that an
    // early report would be noticed.
    mainQueue->advance(SpotlightQuery::stopAfterSeconds - 1);
    manager->waitUntilReturnQueueIsIdle();
    EXPECT_EQ(delegate->count(testsupport::RecordingManagerDelegate::Kind::finished), 0u);

    // This second reaches the limit. The query must be stopped and the search must finish although
    // no item was gathered.
    mainQueue->advance(1);
    ASSERT_TRUE(delegate->waitForFinished());
    EXPECT_TRUE(*backend->started(0).stopped);
    manager->waitUntilReturnQueueIsIdle();
    EXPECT_EQ(delegate->count(testsupport::RecordingManagerDelegate::Kind::finished), 1u);
}

// The finished report of a metadata command holds the manager, and the manager holds the command's
// source: a search replaced before its walk has gathered must not be kept alive by it.
TEST_F(SpotlightContentTest, ASearchStoppedWhileItsWalkGathersIsLetGoOf)
{
    auto delegate = testsupport::RecordingManagerDelegate::make();
    auto manager = SearchManager::make(delegate, SystemItems::included);
    manager->searchFor(parse(": content budget metadata anna"));
    ASSERT_EQ(backend->startCount(), 2u);
    manager->stop();
    // Work left on the return queue could still refer to the manager, so it is drained before the
    // reference is given up.
    manager->waitUntilReturnQueueIsIdle();
    // A weak pointer watches the manager without keeping it alive. Once the test's own reference
    // is gone, it expires only if no callback of the two unfinished queries still holds a strong
    // one.
    const std::weak_ptr<SearchManager> released = manager;
    manager.reset();
    EXPECT_TRUE(released.expired());
}

TEST_F(SpotlightContentTest, TheManagerAnswersAnAuthorQueryAndStopsItsMetadataQueriesWithIt)
{
    auto delegate = testsupport::RecordingManagerDelegate::make();
    auto manager = SearchManager::make(delegate, SystemItems::included);
    const auto query = parse(": author smith");
    // The query counts as having nothing to do and starts none of the ordinary data sources, yet
    // the author command must still run its own metadata query.
    EXPECT_FALSE(query->isSomethingToDo());
    manager->searchFor(query);
    EXPECT_TRUE(manager->activeDataSources().empty());
    ASSERT_EQ(backend->startCount(), 1u);
    EXPECT_EQ(backend->started(0).predicate.text().rfind("kMDItemAuthors like[cd]", 0), 0u);

    backend->gather({ FakeMetadataBackend::item("/data/u/paper.pdf", 100) });
    mainQueue->runUntilIdle();
    // Found items are delivered from another queue, so the test waits until such a report is there
    // instead of reading the list straight away.
    ASSERT_TRUE(delegate->waitFor([](const auto& reports) {
        return std::any_of(reports.begin(), reports.end(), [](const auto& r) {
            return r.kind == testsupport::RecordingManagerDelegate::Kind::foundItems;
        });
    }));
    EXPECT_EQ(delegate->deliveredPaths(), std::vector<std::string> { "/data/u/paper.pdf" });

    ASSERT_TRUE(delegate->waitForFinished());

    manager->stop();
    EXPECT_TRUE(*backend->started(0).stopped) << "a stopped search keeps no live query";
    // Stopping after the search has ended must not add a second finished report, and an idle queue
    // makes sure that a late one would be counted.
    manager->waitUntilReturnQueueIsIdle();
    EXPECT_EQ(delegate->count(testsupport::RecordingManagerDelegate::Kind::finished), 1u);
}

} // namespace
