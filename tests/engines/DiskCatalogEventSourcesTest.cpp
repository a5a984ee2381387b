/*
 * Checks how outside events feed the disk catalog: app activation starts a journal replay on an
 * events thread, and a change of file-manager windows queues the open folders. The fixture
 * supplies fakes for the lister, journal, windows and main queue, and posted notifications carry
 * the events to the started engine. A test prepares the fakes first, posts the event, waits with
 * waitForEventsThread() where a replay is involved, and calls settle() before it looks at records.
 * The start ids and listed paths kept by the fakes show what the engine did.
 */
#include "DiskCatalogFixture.h"
#include "Dragnet/core/ApplicationNotifications.h"
#include "Dragnet/core/RememberedFolders.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/Paths.h"

#include <algorithm>
#include <gtest/gtest.h>

using trawler::ApplicationNotifications;
using trawler::ContentSource;
using trawler::FinderWindows;

namespace {

class DiskCatalogEventSourcesTest : public testsupport::DiskCatalogFixture {
protected:
    DiskCatalogEventSourcesTest() { engine->startup(); }

    void activate()
    {
        platform::NotificationCenter::defaultCenter().post(
            ApplicationNotifications::ApplicationDidBecomeActiveNotification);
    }
    void windowsChanged()
    {
        platform::NotificationCenter::defaultCenter().post(
            FinderWindows::FinderOpenWindowsChangedNotification);
    }
    // Runs the catalog pass that the events asked for.
    void settle()
    {
        // The first drain lets requests already on the catalog queue arm the delay; moving the
        // clock before that would miss it. The second waits for the pass that the expired delay
        // has queued.
        drain();
        mainQueue->advance(trawler::DiskCatalogDataEngine::catalogDelay);
        drain();
    }
    bool wasListed(const std::string& path) const
    {
        // Kept in a local because both iterators given to std::find must come from the same list.
        const auto listed = lister->listedPaths();
        return std::find(listed.begin(), listed.end(), path) != listed.end();
    }
};

TEST_F(DiskCatalogEventSourcesTest, AReplayQueuesTheChangedFoldersExceptSystemScratchOnes)
{
    lister->addFolder("/Users/me/Documents", { "report.txt" });
    // The wanted folder shares a batch with a scratch one, so the engine has to filter path by
    // path and cannot drop or keep a batch as a whole.
    journal->deliverOnNextReplay(
        { { "/private/var/folders/x", "/Users/me/Documents" }, { "/tmp/build", "/var/log" } });
    activate();
    engine->waitForEventsThread();

    // The first replay after launch starts now, for the window, gathered by the latency.
    EXPECT_EQ(journal->replayStartIds(),
        std::vector<std::uint64_t> { platform::FsEventJournal::sinceNow });
    EXPECT_EQ(journal->lastWindow(), 5.0);
    EXPECT_EQ(journal->lastLatency(), 1.0);

    settle();
    const auto set = record("/Users/me/Documents");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->source, ContentSource::fsevents);
    // Asked of the lister and not of the records, since a folder without known entries leaves no
    // record even when it was read.
    EXPECT_FALSE(wasListed("/private/var/folders/x"));
    EXPECT_FALSE(wasListed("/tmp/build"));
    EXPECT_FALSE(wasListed("/var/log"));
}

TEST_F(DiskCatalogEventSourcesTest, EachReplayStartsWhereThePreviousOneEnded)
{
    // The end id of a replay becomes lastEventID() and the start of the next one: the first runs
    // from sinceNow to 42, the second from 42 to 57.
    journal->setNextEndId(42);
    activate();
    engine->waitForEventsThread();
    EXPECT_EQ(engine->lastEventID(), std::optional<std::uint64_t>(42));

    journal->setNextEndId(57);
    activate();
    engine->waitForEventsThread();
    EXPECT_EQ(journal->replayStartIds(),
        (std::vector<std::uint64_t> { platform::FsEventJournal::sinceNow, 42 }));
    EXPECT_EQ(engine->lastEventID(), std::optional<std::uint64_t>(57));
}

TEST_F(DiskCatalogEventSourcesTest, AnActivationDuringAReplayStartsNoSecondOne)
{
    journal->holdReplays(true);
    activate();
    // The first replay must be under way before the next two activations, or they would not meet a
    // busy events thread.
    ASSERT_TRUE(journal->waitForReplays(1));
    activate();
    activate();
    // Released before the wait, which would otherwise hang on the held replay.
    journal->releaseReplays();
    engine->waitForEventsThread();
    // Two activations came during the replay; had they been put off instead of dropped, the count
    // would go on to grow past 1.
    EXPECT_EQ(journal->replayStartIds().size(), 1u);

    // Once it has ended, the next activation replays again.
    activate();
    engine->waitForEventsThread();
    EXPECT_EQ(journal->replayStartIds().size(), 2u);
}

TEST_F(DiskCatalogEventSourcesTest, StoppingEndsARunningReplayAndLaterOnesRunAgain)
{
    // The held replay stands for one in the middle of its window: only the stop can end it.
    lister->addFolder("/home/u/Projects", { "plan.txt" });
    journal->deliverOnNextReplay({ { "/home/u/Projects" } });
    journal->holdReplays(true);
    activate();
    ASSERT_TRUE(journal->waitForReplays(1));
    engine->stopEventsThread();
    EXPECT_EQ(journal->stopCount(), 1);
    settle();
    EXPECT_TRUE(wasListed("/home/u/Projects")) << "what the stopped replay gathered is kept";

    // Quitting did not stop the journal for good: a later activation replays in full again.
    journal->releaseReplays();
    activate();
    // The count includes the stopped replay, so 2 means that one new replay has begun.
    ASSERT_TRUE(journal->waitForReplays(2));
    engine->waitForEventsThread();
    EXPECT_EQ(journal->replayStartIds().size(), 2u);
}

TEST_F(DiskCatalogEventSourcesTest, WithoutAJournalTheFlagIsStillFreed)
{
    auto bare = std::make_shared<trawler::DiskCatalogDataEngine>(lister, nullptr, windows);
    // No `startup()`: no journal was made, so there is nothing to replay.
    for (int activation = 0; activation < 2; ++activation) {
        // Called directly so that this engine alone gets the activation; a posted notification
        // would also reach the fixture's started engine.
        bare->applicationDidBecomeActiveNotification({});
        bare->waitForEventsThread();
        EXPECT_FALSE(bare->lastEventID().has_value());
        ASSERT_TRUE(Peer::eventsThreadSemaphore(*bare).isIdle());
        Peer::eventsThreadSemaphore(*bare).nolongerBusy();
    }
}

TEST_F(DiskCatalogEventSourcesTest, TheJournalWatchesHomeAndRememberedTreesButNotOurCaches)
{
    trawler::RememberedFolders::add(QStringLiteral("/Users/me/Projects"));
    trawler::RememberedFolders::add(QStringLiteral("/Volumes/Work/Shared"));
    // "/Users/me/Projects" lies under the home folder, whose root already covers it, so only the
    // remembered folder on the other volume adds a root.
    const auto options = trawler::DiskCatalogDataEngine::journalOptions();
    EXPECT_EQ(options.roots, (std::vector<std::string> { "/Users/me", "/Volumes/Work/Shared" }));
    EXPECT_EQ(options.ignoredPrefixes,
        std::vector<std::string> { platform::paths::appCacheDirectory().toStdString() });
}

TEST_F(DiskCatalogEventSourcesTest, FileManagerWindowsAreCataloguedWithTheirSubfolders)
{
    lister->addFolder("/Users/me/Shown", { "a.txt", "Sub/" });
    lister->addFolder("/Users/me/Shown/Sub", { "b.txt" });
    lister->addFolder("/Users/me/Other", { "c.txt" });
    windows->setOpenWindows({ "/Users/me/Other", "/Users/me/Shown" });
    windowsChanged();
    settle();
    for (const char* folder : { "/Users/me/Other", "/Users/me/Shown" }) {
        const auto set = record(folder);
        ASSERT_TRUE(set) << folder;
        EXPECT_EQ(set->source, ContentSource::finder);
    }
    // The entries are a.txt, Sub and, from one level down, Sub/b.txt.
    EXPECT_EQ(record("/Users/me/Shown")->fsAttrs.size(), 3u);
}

TEST_F(DiskCatalogEventSourcesTest, NoOpenWindowsStillRunsAPass)
{
    // With no folder to queue, the pass shows itself by listing the Desktop, which a pass reads
    // whatever is waiting.
    windows->setOpenWindows({});
    windowsChanged();
    settle();
    EXPECT_TRUE(wasListed("/Users/me/Desktop"));
}

} // namespace
