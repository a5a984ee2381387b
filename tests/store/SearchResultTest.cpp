/*
 * Checks how a search result takes its size and dates from disk, and how a collection decides when
 * its gathered results are due as a batch. The disk tests build real files in a temporary tree and
 * set their times, which shows that the two readers round differently before 1970: for the same
 * instant readSizeAndDates gives -2 and fromDirectory gives -1. The collection tests run on a fake
 * clock, so they move time by hand instead of sleeping, and taking a batch restarts the wait for
 * the next one.
 */
#include "Dragnet/store/SearchResult.h"
#include "Dragnet/store/SearchResultCollection.h"

#include "FakeClock.h"
#include "Platform/Services.h"
#include "TempTree.h"

#include <QDateTime>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using trawler::SearchResult;
using trawler::SearchResultCollection;

namespace {

SearchResult named(const std::string& path)
{
    SearchResult result;
    result.path = path;
    return result;
}

std::vector<std::string> pathsOf(const std::vector<SearchResult>& results)
{
    std::vector<std::string> paths;
    for (const SearchResult& result : results)
        paths.push_back(result.path);
    return paths;
}

// Sets the access time (first entry) and the modification time (second) to the same instant.
// Nanoseconds count forward from the second, so -2 with 100'000'000 means -1.9 s. A failed
// assertion leaves this helper but not the calling test.
void setModificationTime(const std::string& path, time_t seconds, long nanoseconds)
{
    timespec times[2];
    times[0] = { seconds, nanoseconds };
    times[1] = { seconds, nanoseconds };
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

platform::Services withClock(std::shared_ptr<platform::Clock> clock)
{
    platform::Services replacement;
    replacement.clock = std::move(clock);
    return replacement;
}

} // namespace

// Sizes and dates left unread by a walk are read later as the walk reads them: whole seconds as
// the system gives them (below a date before 1970), 0 for a folder's size; nothing is changed
// where the item is gone or is no longer the kind of item the result says.
TEST(SearchResultSizeAndDates, AreReadAsTheWalkReadsThem)
{
    testsupport::TempTree tree({ "file.txt=hello", "folder/", "old.txt=ab" });
    setModificationTime(tree.path("file.txt"), 12, 700'000'000);
    setModificationTime(tree.path("old.txt"), -2, 100'000'000);
    // A path longer than PATH_MAX cannot be handed whole to a system call on Linux, so reading
    // this folder needs another way to reach it.
    const std::string deep = tree.addFolderChain("a-long-folder-name", 300);
    ASSERT_FALSE(deep.empty());
    ASSERT_GT(deep.size(), std::size_t(PATH_MAX));
    struct Case {
        std::string path;
        // An empty value means the kind is unknown, and then whatever is found on disk is
        // accepted.
        std::optional<bool> isDirectory;
        bool read;
        std::uint64_t size;
        std::optional<std::int64_t> modDate; // none: made just now
    };
    // The first four cases are read. The next two name the wrong kind and the last does not exist,
    // so these must return false and keep the zeros they started with.
    const std::vector<Case> cases = {
        { tree.path("file.txt"), false, true, 5, 12 },
        { tree.path("old.txt"), std::nullopt, true, 2, -2 },
        { tree.path("folder"), true, true, 0, std::nullopt },
        { deep, true, true, 0, std::nullopt },
        { tree.path("folder"), false, false, 0, 0 },
        { tree.path("file.txt"), true, false, 0, 0 },
        { tree.path("gone.txt"), false, false, 0, 0 },
    };
    for (const Case& c : cases) {
        // The path is cut because the deep one would flood the failure output.
        SCOPED_TRACE(c.path.substr(0, 200));
        SearchResult result = named(c.path);
        result.isDirectory = c.isDirectory;
        // Cleared first, so a true value afterwards can only come from the read.
        result.hasAttributes = false;
        EXPECT_EQ(result.readSizeAndDates(), c.read);
        EXPECT_EQ(result.hasAttributes, c.read);
        EXPECT_EQ(result.size, c.size);
        if (c.modDate) {
            EXPECT_EQ(result.modDate, *c.modDate);
        } else {
            EXPECT_GT(result.modDate, 0);
        }
        if (c.read) {
            // Tested against zero rather than for a positive value, because old.txt was given an
            // access time before 1970.
            EXPECT_NE(result.lastAccessDate, 0);
        }
    }
}

TEST(SearchResultFromDirectory, MissingPathGivesStaleFolderWithoutDates)
{
    // The folder need not exist: the path is kept as given and the result is marked as a folder,
    // while dates that cannot be read stay 0.
    const SearchResult result = SearchResult::fromDirectory("/no/such/folder/anywhere");
    ASSERT_TRUE(result.diskKey.has_value());
    EXPECT_EQ(*result.diskKey, "");
    EXPECT_EQ(result.path, "/no/such/folder/anywhere");
    EXPECT_EQ(result.isDirectory, std::optional<bool>(true));
    EXPECT_EQ(result.size, 0u);
    EXPECT_EQ(result.creationDate, 0);
    EXPECT_EQ(result.modDate, 0);
    EXPECT_EQ(result.lastAccessDate, 0);
    EXPECT_TRUE(result.maybeStale);
}

TEST(SearchResultFromDirectory, DatesDropTheirFractionTowardZero)
{
    testsupport::TempTree tree({ "before/", "after/" });
    // 1.9 s before 1970 and 12.7 s after it.
    setModificationTime(tree.path("before"), -2, 100'000'000);
    setModificationTime(tree.path("after"), 12, 700'000'000);

    // -1.9 becomes -1 here, where rounding down would give -2.
    EXPECT_EQ(SearchResult::fromDirectory(tree.path("before")).modDate, -1);
    const SearchResult after = SearchResult::fromDirectory(tree.path("after"));
    EXPECT_EQ(after.modDate, 12);
    EXPECT_EQ(after.path, tree.path("after"));
    // The access time was set to 12 as well, so 0 shows that fromDirectory leaves this field
    // unread.
    EXPECT_EQ(after.lastAccessDate, 0);
    EXPECT_TRUE(after.maybeStale);

    // The creation time is read where the file system keeps one (it cannot be set from here).
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // 0 stands for a file system without creation times. Otherwise the folder was made moments
    // ago, and ten minutes is a wide allowance.
    if (after.creationDate != 0) {
        EXPECT_LE(std::llabs(after.creationDate - now), 600);
    }
}

class SearchResultCollectionTest : public ::testing::Test {
protected:
    // Must be declared before services, whose initializer uses it. The replacement services then
    // stay in place for the whole test, including the creation of each collection.
    std::shared_ptr<testsupport::FakeClock> clock = std::make_shared<testsupport::FakeClock>(0.0);
    platform::ScopedServices services { withClock(clock) };
};

TEST_F(SearchResultCollectionTest, PacesTenPerSecondForTwoSecondsThenOncePerSecond)
{
    SearchResultCollection collection;
    collection.append(named("/a"));
    // Time decides, not contents: a waiting result gives false here, while an empty collection
    // gives true once its interval has passed.
    EXPECT_FALSE(collection.shouldEmptyCollection()) << "nothing has passed since creation";

    clock->advance(0.15);
    collection.append(named("/b"));
    EXPECT_TRUE(collection.shouldEmptyCollection());
    EXPECT_EQ(pathsOf(collection.searchResultsFromCollection()),
        (std::vector<std::string> { "/a", "/b" }));

    clock->advance(0.05);
    EXPECT_FALSE(collection.shouldEmptyCollection()) << "0.05 s since the last batch";

    // A batch at 2.5 s; three seconds after creation the one-second rule holds.
    clock->advance(2.5 - 0.2);
    // The results are not needed; the take moves the last batch to 2.5 s, so the checks below fall
    // at 3.0 s and 3.7 s.
    collection.searchResultsFromCollection();
    clock->advance(0.5);
    collection.append(named("/c"));
    EXPECT_FALSE(collection.shouldEmptyCollection()) << "0.5 s after the last batch, past 2 s";
    clock->advance(0.7);
    EXPECT_TRUE(collection.shouldEmptyCollection()) << "1.2 s after the last batch";
}

TEST_F(SearchResultCollectionTest, TwoSecondsAfterCreationTheSlowRuleAlreadyApplies)
{
    SearchResultCollection collection;
    clock->advance(1.5);
    collection.searchResultsFromCollection(); // last batch 1.5 s after creation
    // An age of exactly 2.0 s belongs to the slow phase. Under the fast rule 0.5 s would exceed
    // 0.1 s and give true.
    clock->advance(0.5); // exactly 2.0 s after creation, 0.5 s after the last batch
    EXPECT_FALSE(collection.shouldEmptyCollection());

    SearchResultCollection fresh;
    clock->advance(1.99);
    EXPECT_TRUE(fresh.shouldEmptyCollection()) << "still inside the fast phase";
}

TEST_F(SearchResultCollectionTest, IntervalsAreStrict)
{
    SearchResultCollection collection;
    // Starting from 0.0, a single step gives the very value 0.1, with no rounding from earlier
    // sums to blur the comparison.
    clock->advance(0.1);
    EXPECT_FALSE(collection.shouldEmptyCollection()) << "exactly 0.1 s is not more than 0.1 s";
    clock->advance(0.0001);
    EXPECT_TRUE(collection.shouldEmptyCollection());

    clock->advance(5);
    collection.searchResultsFromCollection();
    clock->advance(1.0);
    EXPECT_FALSE(collection.shouldEmptyCollection()) << "exactly 1 s is not more than 1 s";
}

TEST_F(SearchResultCollectionTest, ClockSetBackCountsLikeTimeMovingOn)
{
    SearchResultCollection collection;
    clock->advance(5);
    collection.searchResultsFromCollection();
    // The last batch now lies 3600 s in the future. The size of the gap counts, not its sign;
    // otherwise results would be held back until the clock caught up.
    clock->setWallTime(clock->wallTime() - 3600);
    EXPECT_TRUE(collection.shouldEmptyCollection());
}

TEST_F(SearchResultCollectionTest, EmptyTakeMovesLastFlushAndOrderIsKept)
{
    SearchResultCollection collection;
    clock->advance(0.5);
    EXPECT_TRUE(collection.shouldEmptyCollection());
    EXPECT_TRUE(collection.searchResultsFromCollection().empty());
    EXPECT_FALSE(collection.shouldEmptyCollection()) << "the empty take still counts as a batch";

    collection.append(named("/1"));
    // Single results and whole lists go into one sequence, so the order of the append calls is the
    // order of the batch.
    collection.append(std::vector<SearchResult> { named("/2"), named("/3") });
    collection.append(named("/4"));
    EXPECT_EQ(pathsOf(collection.searchResultsFromCollection()),
        (std::vector<std::string> { "/1", "/2", "/3", "/4" }));
    EXPECT_TRUE(collection.searchResultsFromCollection().empty());
}
