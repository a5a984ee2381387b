/*
 * Checks how a date command judges a search result and which hint it gives the search, first on
 * commands built directly, then on commands parsed from query text. A fake clock stands at 14:30
 * on 15 May 2019 in Berlin, so the span of "today" is known to the second. Results are made by
 * hand from time stamps and passed to the filter, while hints are written into an arguments object
 * and read back. The query tests also register the search commands before they parse anything.
 */
#include "Dragnet/commands/DateCommand.h"

#include "DateTestEnvironment.h"
#include "Dragnet/commands/DateCommandCreator.h"
#include "Dragnet/commands/SearchCommands.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/SearchResult.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace trawler;

namespace {

class DateCommandTest : public ::testing::Test {
protected:
    void SetUp() override { env.at(2019, 5, 15, 14, 30); }

    // The modification stamp comes first and the creation stamp second. A creation stamp left out
    // is 0, the start of 1970. The access stamp is not set here, so a test of that kind fills it
    // in itself.
    SearchResult item(int64_t modified, int64_t created = 0)
    {
        SearchResult result;
        result.path = "/home/u/a.txt";
        result.modDate = modified;
        result.creationDate = created;
        return result;
    }
    static DateCommandWhen today() { return { WhenType::today, {}, {} }; }
    DateCommandWhen range(QDateTime from, QDateTime to) const
    {
        return { WhenType::dateRange, {}, DateRange { from, to } };
    }

    // Built before SetUp runs and destroyed after the test body, when its destructor puts the
    // previous ICU default locale back.
    datetest::FixedDateEnvironment env;
};

TEST_F(DateCommandTest, TestsTheTimeStampOfItsKindAgainstAHalfOpenSpan)
{
    // Midnight in Berlin, not in UTC: in summer time this is 22:00 UTC on 14 May.
    const int64_t midnight = env.seconds(2019, 5, 15);
    const DateCommand modified(today(), DateCommandWhat::modificationDate);
    EXPECT_TRUE(modified.commandImpApply(item(midnight, 0)));
    // The last second of the day, 23:59:59, is still in; one second more is the next midnight and
    // is out.
    EXPECT_TRUE(modified.commandImpApply(item(midnight + 86399, 0)));
    // The creation stamp lies inside today here and in the next check, so a command that looked at
    // the wrong stamp would pass the item and fail the test.
    EXPECT_FALSE(modified.commandImpApply(item(midnight + 86400, midnight)));
    EXPECT_FALSE(modified.commandImpApply(item(midnight - 1, midnight)));

    const DateCommand created(today(), DateCommandWhat::creationDate);
    EXPECT_TRUE(created.commandImpApply(item(0, midnight)));
    EXPECT_FALSE(created.commandImpApply(item(midnight, 0)));

    SearchResult accessed = item(0, 0);
    accessed.lastAccessDate = midnight + 5;
    EXPECT_TRUE(DateCommand(today(), DateCommandWhat::accessDate).commandImpApply(accessed));

    // The span follows the clock: after midnight "today" is the next day.
    env.at(2019, 5, 16, 0, 10);
    // The command was built before the clock moved, so this shows that it works out its span on
    // each call and does not keep the one from its construction.
    EXPECT_FALSE(modified.commandImpApply(item(midnight)));
    EXPECT_TRUE(modified.commandImpApply(item(midnight + 86400)));
}

TEST_F(DateCommandTest, SetsTheHintOfItsKindOnly)
{
    QuerySearchArguments hints;
    DateCommand(today(), DateCommandWhat::creationDate).commandImpQuerySearchArguments(hints);
    // Ends the test when the hint is empty, because the next line dereferences it.
    ASSERT_TRUE(hints.creationDate);
    EXPECT_EQ(*hints.creationDate, (DateRange { env.date(2019, 5, 15), env.date(2019, 5, 16) }));
    EXPECT_FALSE(hints.modificationDate);
    EXPECT_FALSE(hints.fileSize);
    EXPECT_TRUE(hints.checkPathForResults);

    // The copy already holds the creation hint, so equality afterwards shows that an access date
    // command neither adds a hint nor clears one that another command set.
    const QuerySearchArguments before = hints;
    DateCommand(today(), DateCommandWhat::accessDate).commandImpQuerySearchArguments(hints);
    EXPECT_EQ(hints, before);
}

TEST_F(DateCommandTest, ACommandLackingKindOrSpanPassesEverythingAndHintsNothing)
{
    // The first command has a kind but no span, the second a span but no kind.
    for (const DateCommand& command :
        { DateCommand({}, DateCommandWhat::creationDate), DateCommand(today(), std::nullopt) }) {
        // The stamp is one second into 1970, far from today, so the item cannot pass by falling
        // inside the span.
        EXPECT_TRUE(command.commandImpApply(item(1)));
        QuerySearchArguments hints;
        command.commandImpQuerySearchArguments(hints);
        EXPECT_EQ(hints, QuerySearchArguments {});
    }
    EXPECT_EQ(DateCommand(today(), std::nullopt).commandExample(), "");
    EXPECT_EQ(DateCommand(today(), DateCommandWhat::modificationDate).commandExample(), "modified");
    EXPECT_EQ(DateCommand(today(), DateCommandWhat::creationDate).commandExample(), "created");
    EXPECT_FALSE(DateCommand(today(), DateCommandWhat::creationDate).commandIsOnlyAFilter());
    EXPECT_FALSE(
        DateCommand(today(), DateCommandWhat::creationDate).commandStopsWordBasedSearches());
}

// The search manager filters on its own queue while queries are parsed on the main thread; the
// commands and creators share nothing that several threads could upset.
TEST_F(DateCommandTest, CommandsAndCreatorsGiveTheSameAnswersOnSeveralThreads)
{
    // One command object is shared by all the threads, while each thread makes its own commands
    // through the creator below.
    const DateCommand modified(today(), DateCommandWhat::modificationDate);
    const int64_t midnight = env.seconds(2019, 5, 15);
    const DateRange march { env.date(2019, 3, 1), env.date(2019, 4, 1) };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The shared values are captured by reference and must outlive the threads, hence the
        // joins before the test ends. The thread number is captured by value because the loop
        // changes it.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // The remainder is below three days, so the stamps run from yesterday's midnight
                // to the end of tomorrow. With i = 100 and t = 0 it is 99700 - 86400 = 13300
                // seconds after midnight, which is inside today.
                const int64_t stamp = midnight + (i * 997 + t * 31) % (3 * 86400) - 86400;
                const bool expected = stamp >= midnight && stamp < midnight + 86400;
                if (modified.commandImpApply(item(stamp)) != expected)
                    ++wrong;
                const auto made
                    = std::dynamic_pointer_cast<DateCommand>(DateCommandCreator::monthCreate(
                        "month", { DateCommandWhat(DateCommandWhat::modificationDate), 3 }));
                if (!made || made->when->dateRange != march)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

class DateCommandQueryTest : public DateCommandTest {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so it has to call it; otherwise the clock would
        // not be set to the expected day.
        DateCommandTest::SetUp();
        registerSearchCommands();
    }
};

TEST_F(DateCommandQueryTest, AQueryOfOnlyADateCommandSearchesByItsHint)
{
    // No kind is named, so the command takes the modification date.
    const QueryContainer query(QStringLiteral(": today"), std::nullopt);
    ASSERT_EQ(query.commandsFoundInQuery.size(), 1u);
    EXPECT_TRUE(query.isSomethingToDo());
    EXPECT_TRUE(query.querySearchArguments.modificationDate);
    EXPECT_FALSE(query.querySearchArguments.creationDate);
}

TEST_F(DateCommandQueryTest, TwoCommandsBothFilterAndTheLaterOfAKindGivesTheHint)
{
    // "modified in 2018" and "modified in march 2018": the hint is March, the filter both.
    const QueryContainer sameKind(QStringLiteral(": modified in 2018 in march 2018"), std::nullopt);
    ASSERT_EQ(sameKind.commandsFoundInQuery.size(), 2u);
    EXPECT_EQ(sameKind.querySearchArguments.modificationDate,
        (DateRange { env.date(2018, 3, 1), env.date(2018, 4, 1) }));
    EXPECT_TRUE(sameKind.searchResultPassesQueryFiltering(item(env.seconds(2018, 3, 9))));
    // 9 June lies in 2018 but not in March, so the item passes the first command and is stopped by
    // the second.
    EXPECT_FALSE(sameKind.searchResultPassesQueryFiltering(item(env.seconds(2018, 6, 9))));

    // A modification and a creation command set one hint each; an item must meet both.
    const QueryContainer both(QStringLiteral(": today created in 2018"), std::nullopt);
    ASSERT_EQ(both.commandsFoundInQuery.size(), 2u);
    EXPECT_TRUE(both.querySearchArguments.modificationDate);
    EXPECT_EQ(both.querySearchArguments.creationDate,
        (DateRange { env.date(2018, 1, 1), env.date(2019, 1, 1) }));
    const int64_t noon = env.seconds(2019, 5, 15, 12);
    EXPECT_TRUE(both.searchResultPassesQueryFiltering(item(noon, env.seconds(2018, 7, 1))));
    EXPECT_FALSE(both.searchResultPassesQueryFiltering(item(noon, env.seconds(2017, 7, 1))));
    // The creation stamp fits, but 1 May is not today, so the modification command rejects the
    // item.
    EXPECT_FALSE(both.searchResultPassesQueryFiltering(
        item(env.seconds(2019, 5, 1), env.seconds(2018, 7, 1))));
}

} // namespace
