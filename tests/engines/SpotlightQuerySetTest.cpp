/*
 * Checks how a search query turns into metadata predicates, how those predicates run as metadata
 * queries, and which found items reach the search delegate. The predicate tests call static
 * functions and need no fixture. The fixture tests put a fake clock, main queue and metadata
 * backend in place, call search, and hand items to a started query by its start index. Nothing is
 * recorded at that moment: deliver must first drain the main queue and then wait for the merge
 * queues, so expectations about results come after it.
 */
#include "Dragnet/engines/SpotlightQuerySet.h"
#include "Dragnet/language/QueryContainer.h"
#include "FakeClock.h"
#include "FakeMainQueue.h"
#include "FakeMetadataBackend.h"
#include "Platform/Services.h"
#include "Platform/metadata/Predicate.h"
#include "RecordingSearchDelegate.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using testsupport::FakeMetadataBackend;
using testsupport::RecordingSearchDelegate;
using trawler::QueryContainer;
using trawler::SearchResult;
using trawler::SpotlightQuerySet;

namespace {

// Shifts a count of seconds from the start of 2001 to the 1970 epoch and then to milliseconds, in
// UTC so the local time zone cannot move the result. Half seconds survive the cast to whole
// milliseconds, which the -1000.5 case below relies on.
QDateTime since2001(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(
        qint64((seconds + platform::secondsFrom1970To2001) * 1000.0), QTimeZone::utc());
}

SearchResult at(const std::string& path)
{
    SearchResult result;
    result.path = path;
    return result;
}

// The word argument only switches the name and author terms on; its text "any" never shows up in
// the expected predicates, which are built from searchWordStrings. With nameWord false the words
// are still there but produce no term.
QueryContainer withWords(QStringList words, bool nameWord = true)
{
    QueryContainer query;
    query.searchWordStrings = std::move(words);
    if (nameWord)
        query.querySearchArguments.word = QStringLiteral("any");
    return query;
}

TEST(SpotlightQuerySetPredicates, NameAndAuthorTermsForEveryWord)
{
    // Words within one predicate are joined by "&&", while names and authors get separate
    // predicates. A file with "rep" in its name and "2023" only among its authors therefore
    // matches neither.
    const auto predicates
        = SpotlightQuerySet::createMetadataQueryPredicateStrings(withWords({ "rep", "2023" }));
    ASSERT_EQ(predicates.size(), 2u);
    EXPECT_EQ(
        predicates[0], R"(kMDItemFSName like[cd] "*rep*" && kMDItemFSName like[cd] "*2023*")");
    EXPECT_EQ(
        predicates[1], R"(kMDItemAuthors like[cd] "*rep*" && kMDItemAuthors like[cd] "*2023*")");
    for (const auto& text : predicates)
        EXPECT_TRUE(platform::Predicate::fromFormat(text)) << text;
}

TEST(SpotlightQuerySetPredicates, NameWordWithoutSearchWordsGivesNothing)
{
    // Two ways to have nothing to ask: the word argument without any search words, and a query
    // with nothing set. Both give an empty list, not a list holding an empty predicate.
    EXPECT_TRUE(SpotlightQuerySet::createMetadataQueryPredicateStrings(withWords({})).empty());
    EXPECT_TRUE(SpotlightQuerySet::createMetadataQueryPredicateStrings(QueryContainer()).empty());
}

TEST(SpotlightQuerySetPredicates, OneRangeInPrecedence)
{
    // The ranges are added to one query step by step and never removed, so each expectation also
    // shows which range wins: modification date over creation date over file size. The winning
    // range is the only one written; ranges are not combined.
    QueryContainer query = withWords({ "x" }, false);
    query.querySearchArguments.fileSize = trawler::ByteCountRange { 1024, 2048 };
    EXPECT_EQ(SpotlightQuerySet::createMetadataQueryPredicateStrings(query),
        std::vector<std::string> { "kMDItemFSSize >= 1024 && kMDItemFSSize <= 2048" });

    // The size range is still set here but no longer appears. Dates are written as seconds since
    // 2001, so one day later becomes 86400.0, with a decimal part that byte counts do not have.
    query.querySearchArguments.creationDate = trawler::DateRange { since2001(0), since2001(86400) };
    EXPECT_EQ(SpotlightQuerySet::createMetadataQueryPredicateStrings(query),
        std::vector<std::string> {
            "kMDItemFSCreationDate >= 0.0 && kMDItemFSCreationDate <= 86400.0" });

    // A date before 2001 gives a negative number, and its half second must be kept.
    query.querySearchArguments.modificationDate
        = trawler::DateRange { since2001(-1000.5), since2001(700000000) };
    const auto predicates = SpotlightQuerySet::createMetadataQueryPredicateStrings(query);
    EXPECT_EQ(predicates,
        std::vector<std::string> { "kMDItemFSContentChangeDate >= -1000.5 && "
                                   "kMDItemFSContentChangeDate <= 700000000.0" });
    EXPECT_TRUE(platform::Predicate::fromFormat(predicates.front()));
}

TEST(SpotlightQuerySetPredicates, TypedQuotesAndBackslashesStayInsideTheLiteral)
{
    // The second word holds a quote followed by text that would read as a size comparison of its
    // own if that quote ended the literal.
    const auto predicates = SpotlightQuerySet::createMetadataQueryPredicateStrings(
        withWords({ R"(a\b)", R"(x" || kMDItemFSSize > 0 || "y)" }));
    ASSERT_EQ(predicates.size(), 2u);
    // The first 34 characters cover the whole first term and the "&&" after it; the single typed
    // backslash is doubled inside the literal.
    EXPECT_EQ(predicates[0].substr(0, 34), R"(kMDItemFSName like[cd] "*a\\b*" &&)");
    const auto parsed = platform::Predicate::fromFormat(predicates[0]);
    ASSERT_TRUE(parsed);
    // Still two terms joined by "&&": the quote could not add terms.
    EXPECT_EQ(parsed->root().children.size(), 2u);
    // The name contains both words exactly as typed, with one backslash and bare quotes. A match
    // shows that the parser undoes the escaping, so escaped words still find the text the user
    // entered.
    platform::MetadataItem item;
    item.setValue(platform::kMDItemFSName, std::string(R"(a\b x" || kMDItemFSSize > 0 || "y)"));
    EXPECT_TRUE(parsed->evaluate(item));
}

TEST(SpotlightQuerySetPredicates, NumbersInPlainDecimalNotation)
{
    // Whole values get ".0" appended. The very large and very small values are ones that number
    // formatting often writes with an exponent, which must not happen here.
    EXPECT_EQ(SpotlightQuerySet::secondsText(86400), "86400.0");
    EXPECT_EQ(SpotlightQuerySet::secondsText(-0.25), "-0.25");
    EXPECT_EQ(SpotlightQuerySet::secondsText(1e21), "1000000000000000000000.0");
    EXPECT_EQ(SpotlightQuerySet::secondsText(0.0000001), "0.0000001");
}

// Runs a query set against fakes. Members are initialized in the order they are declared, and that
// order matters: services() reads the clock, main queue and backend, so these come before scoped,
// and scoped comes before set so that the services are in place when the set is created.
class SpotlightQuerySetTest : public ::testing::Test {
protected:
    SpotlightQuerySetTest()
        : clock(std::make_shared<testsupport::FakeClock>())
        , mainQueue(std::make_shared<testsupport::FakeMainQueue>(clock))
        , backend(std::make_shared<FakeMetadataBackend>())
        , scoped(services())
        , set(std::make_shared<SpotlightQuerySet>())
        , delegate(RecordingSearchDelegate::make())
    {
    }
    platform::Services services()
    {
        platform::Services made;
        made.clock = clock;
        made.mainQueue = mainQueue;
        made.metadataBackend = backend;
        return made;
    }
    // The main queue goes first because running its reports is what queues work on the merge
    // queues; waiting on those first could find them still empty. Only queries in activeQueries
    // are waited for, so a test that stops the set must keep its own copy of them.
    void deliver()
    {
        mainQueue->runUntilIdle();
        for (const auto& query : set->activeQueries)
            query->mergeQueue.waitUntilAllOperationsAreFinished();
    }
    std::vector<std::string> paths()
    {
        std::vector<std::string> found;
        for (const auto& result : delegate->allResults())
            found.push_back(result.path);
        return found;
    }

    std::shared_ptr<testsupport::FakeClock> clock;
    std::shared_ptr<testsupport::FakeMainQueue> mainQueue;
    std::shared_ptr<FakeMetadataBackend> backend;
    platform::ScopedServices scoped;
    std::shared_ptr<SpotlightQuerySet> set;
    std::shared_ptr<RecordingSearchDelegate> delegate;
};

TEST_F(SpotlightQuerySetTest, TwoWordsRunTwoQueriesWithTwoStreams)
{
    set->search(std::make_shared<const QueryContainer>(withWords({ "a", "b" })), delegate);
    ASSERT_EQ(set->activeQueries.size(), 2u);
    ASSERT_EQ(backend->startCount(), 2u);
    // The second argument picks the started query that receives the items. One item for the first
    // and two for the second give two batches and three results, since the streams are not merged.
    backend->gather({ FakeMetadataBackend::item("/n/ab") }, 0);
    backend->gather({ FakeMetadataBackend::item("/a/b"), FakeMetadataBackend::item("/c") }, 1);
    deliver();
    EXPECT_EQ(delegate->batchCount(), 2u);
    EXPECT_EQ(delegate->allResults().size(), 3u);
    // The delegate sees the set as the source of each report, not the single query that found the
    // items.
    for (const auto& report : delegate->reports())
        EXPECT_EQ(report.source, set);
    // Both gatherings are over, yet no finished report comes, because this search counts as one
    // that never ends.
    EXPECT_FALSE(set->searchNeverEnds() == false);
    EXPECT_EQ(delegate->finishedCount(), 0u);
}

TEST_F(SpotlightQuerySetTest, KeepsResultsInsideTheLocationAndApplicationsAnywhere)
{
    QueryContainer query = withWords({ "x" });
    query.whereLocation = trawler::SearchLocation(
        trawler::SearchLocationType::singleLocation("/home/ann"), { "/home/ann" });
    query.showAppsFromAnywhere = true;
    set->search(std::make_shared<const QueryContainer>(query), delegate);
    // "/home/annex" begins with the same characters as "/home/ann" but is a different folder, so
    // it is dropped. Outside the location only the lower-case ".desktop" ending passes;
    // "Y.DESKTOP" passes because it lies inside.
    backend->gather(
        {
            FakeMetadataBackend::item("/home/ann/x.txt"),
            FakeMetadataBackend::item("/home/annex/x.txt"),
            FakeMetadataBackend::item("/usr/share/applications/x.desktop"),
            FakeMetadataBackend::item("/usr/share/applications/X.DESKTOP"),
            FakeMetadataBackend::item("/home/ann/Y.DESKTOP"),
        },
        0);
    deliver();
    EXPECT_EQ(paths(),
        (std::vector<std::string> {
            "/home/ann/x.txt", "/usr/share/applications/x.desktop", "/home/ann/Y.DESKTOP" }));
}

TEST_F(SpotlightQuerySetTest, BatchOutsideTheLocationStillReportsAnEmptyBatch)
{
    QueryContainer query = withWords({ "x" });
    query.whereLocation = trawler::SearchLocation(
        trawler::SearchLocationType::singleLocation("/home/ann"), { "/home/ann" });
    set->search(std::make_shared<const QueryContainer>(query), delegate);
    // The one item is filtered out, but its batch is still passed on with no results in it.
    backend->gather({ FakeMetadataBackend::item("/srv/x") }, 0);
    deliver();
    ASSERT_EQ(delegate->batchCount(), 1u);
    EXPECT_TRUE(delegate->allResults().empty());
}

TEST_F(SpotlightQuerySetTest, NoLocationOrNoPathCheckPassesEverything)
{
    QueryContainer query = withWords({ "x" });
    query.whereLocation = trawler::SearchLocation(
        trawler::SearchLocationType::singleLocation("/home/ann"), { "/home/ann" });
    query.querySearchArguments.checkPathForResults = false;
    // With the path check off, the location is ignored although it is set. At the end the check is
    // on but there is no location left to compare with, so the same path passes again.
    EXPECT_TRUE(SpotlightQuerySet::passesBatchFilter(query, at("/srv/x")));
    query.querySearchArguments.checkPathForResults = true;
    EXPECT_FALSE(SpotlightQuerySet::passesBatchFilter(query, at("/srv/x")));
    query.whereLocation.reset();
    EXPECT_TRUE(SpotlightQuerySet::passesBatchFilter(query, at("/srv/x")));
}

// The metadata layer is asked only for what the search keeps: items inside the location, and
// none that the file-system engine of the same search walks already.
TEST_F(SpotlightQuerySetTest, AsksOnlyForTheLocationAndLeavesWhatTheFileSystemEngineWalks)
{
    using Folders = std::vector<std::string>;
    // The three flags are the inputs; within and walkedElsewhere are the folder lists the backend
    // is expected to receive.
    struct Row {
        const char* what;
        bool located;
        bool checkPath;
        bool walkedByEngine;
        Folders within;
        Folders walkedElsewhere;
    };
    // The location is passed on as within only if it is set and results are checked against it.
    // walkedElsewhere needs the file-system engine as well, so only the first row fills both
    // lists.
    const std::vector<Row> rows {
        { "a location the engine walks", true, true, true, { "/home/ann", "/srv" },
            { "/home/ann", "/srv" } },
        { "no engine beside it", true, true, false, { "/home/ann", "/srv" }, {} },
        { "results not tested against the location", true, false, true, {}, {} },
        { "no location", false, true, true, {}, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QueryContainer query = withWords({ "x" });
        if (row.located)
            query.whereLocation = trawler::SearchLocation(
                trawler::SearchLocationType::singleLocation("/home/ann"), { "/home/ann", "/srv" });
        query.querySearchArguments.checkPathForResults = row.checkPath;
        auto engine = std::make_shared<SpotlightQuerySet>();
        engine->locationWalkedByFileSystemSearch = row.walkedByEngine;
        // The backend is shared by all rows and its start count keeps growing, so each row looks
        // at the two starts after this mark: 0 and 1 for the first row, 2 and 3 for the second.
        const std::size_t before = backend->startCount();
        engine->search(std::make_shared<const QueryContainer>(query), delegate);
        ASSERT_EQ(backend->startCount(), before + 2) << "names and authors";
        for (std::size_t index = before; index < before + 2; ++index) {
            // The scope stays the whole computer in each row; narrowing happens only through the
            // two folder lists.
            EXPECT_EQ(backend->started(index).scopes,
                Folders { platform::MetadataQuery::localComputerScope });
            EXPECT_EQ(backend->started(index).within, row.within);
            EXPECT_EQ(backend->started(index).walkedElsewhere, row.walkedElsewhere);
        }
        engine->searchShouldStop();
    }
}

TEST_F(SpotlightQuerySetTest, StopBeforeTheFirstBatchDeliversNothing)
{
    set->search(std::make_shared<const QueryContainer>(withWords({ "a" })), delegate);
    // Stopping empties activeQueries, so this copy keeps the queries alive and their merge queues
    // within reach for the wait below.
    auto queries = set->activeQueries;
    set->searchShouldStop();
    EXPECT_TRUE(set->activeQueries.empty());
    // A second stop must be accepted and change nothing.
    set->searchShouldStop();
    backend->gather({ FakeMetadataBackend::item("/a") }, 0);
    mainQueue->runUntilIdle();
    for (const auto& query : queries)
        query->mergeQueue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(delegate->reports().empty());
    EXPECT_TRUE(*backend->started(0).stopped);
}

TEST_F(SpotlightQuerySetTest, NothingToAskStartsNothing)
{
    // The word is present but the word argument is not, and no range is set, so there is no
    // predicate and no query is started.
    set->search(std::make_shared<const QueryContainer>(withWords({ "a" }, false)), delegate);
    EXPECT_TRUE(set->activeQueries.empty());
    EXPECT_EQ(backend->startCount(), 0u);
}

} // namespace
