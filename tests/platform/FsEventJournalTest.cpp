#include "Platform/fs/FsEventJournal.h"
#include "TempTree.h"

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using platform::FsEventJournal;
using platform::KernelFsEventJournal;

namespace {

bool containsPath(const std::vector<FsEventJournal::Event>& events, const std::string& path)
{
    return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.path == path; });
}

// Kernel events arrive on the journal's thread; wait for them with an upper bound.
bool waitForPath(const KernelFsEventJournal& journal, std::uint64_t since, const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (containsPath(journal.eventsSince(since), path))
            return true;
        std::this_thread::yield();
    }
    return false;
}

void writeFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("x", file);
    std::fclose(file);
}

// A symbolic link is one event (create), so a test knows when the journal has seen everything.
void addEntry(const std::string& path) { ASSERT_EQ(symlink("target", path.c_str()), 0); }

KernelFsEventJournal::Options inotifyOptions(const testsupport::TempTree& tree)
{
    KernelFsEventJournal::Options options;
    options.roots = { tree.path() };
    options.ignoredPrefixes = { tree.path("ignored") };
    options.allowFanotify = false;
    return options;
}

} // namespace

TEST(FsEventJournal, InotifyRecordsCreateRenameDeleteAndWatchesNewFolders)
{
    testsupport::TempTree tree({ "docs/", "docs/a.txt=1", ".hidden/", "ignored/" });
    KernelFsEventJournal journal(inotifyOptions(tree));
    ASSERT_TRUE(journal.start());
    EXPECT_FALSE(journal.usesFanotify());
    EXPECT_EQ(journal.watchCount(), 2u); // the root and docs; hidden and ignored are skipped

    const auto start = journal.currentEventId();
    writeFile(tree.path("docs/b.txt"));
    ASSERT_TRUE(waitForPath(journal, start, tree.path("docs")));

    // A new folder is watched, so a change inside it is recorded under its own path.
    std::filesystem::create_directory(tree.path("docs/new"));
    ASSERT_TRUE(waitForPath(journal, start, tree.path("docs/new")));
    auto mark = journal.currentEventId();
    writeFile(tree.path("docs/new/c.txt"));
    ASSERT_TRUE(waitForPath(journal, mark, tree.path("docs/new")));

    // A renamed folder keeps being watched under its new name.
    std::filesystem::rename(tree.path("docs/new"), tree.path("docs/renamed"));
    mark = journal.currentEventId();
    writeFile(tree.path("docs/renamed/d.txt"));
    ASSERT_TRUE(waitForPath(journal, mark, tree.path("docs/renamed")));

    mark = journal.currentEventId();
    std::filesystem::remove(tree.path("docs/a.txt"));
    ASSERT_TRUE(waitForPath(journal, mark, tree.path("docs")));

    // Hidden and ignored folders stay silent.
    writeFile(tree.path(".hidden/x"));
    writeFile(tree.path("ignored/x"));
    const auto all = journal.eventsSince(0);
    EXPECT_FALSE(containsPath(all, tree.path(".hidden")));
    EXPECT_FALSE(containsPath(all, tree.path("ignored")));
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].id, all[i].id);
}

TEST(FsEventJournal, ReplayDeliversHistorySinceTheStoredIdOnce)
{
    testsupport::TempTree tree({ "one/", "two/", "sync/" });
    KernelFsEventJournal journal(inotifyOptions(tree));
    ASSERT_TRUE(journal.start());
    const auto start = journal.currentEventId();
    addEntry(tree.path("one/a"));
    addEntry(tree.path("one/b"));
    addEntry(tree.path("sync/1"));
    ASSERT_TRUE(waitForPath(journal, start, tree.path("sync")));

    std::vector<std::string> delivered;
    const auto collect = [&](const std::vector<std::string>& paths) {
        delivered.insert(delivered.end(), paths.begin(), paths.end());
    };
    const auto next = journal.replay(start, 0, 0, collect);
    EXPECT_EQ(delivered, (std::vector<std::string> { tree.path("one"), tree.path("sync") }));
    EXPECT_EQ(next, journal.currentEventId());

    // "Since now" starts empty; the next replay from the returned id picks up only the new change.
    delivered.clear();
    journal.replay(FsEventJournal::sinceNow, 0, 0, collect);
    EXPECT_TRUE(delivered.empty());
    addEntry(tree.path("two/c"));
    ASSERT_TRUE(waitForPath(journal, next, tree.path("two")));
    journal.replay(next, 0, 0, collect);
    EXPECT_EQ(delivered, std::vector<std::string> { tree.path("two") });
}

TEST(FsEventJournal, AStoppedReplayEndsAtOnceWithWhatWasRecorded)
{
    testsupport::TempTree tree({ "one/" });
    KernelFsEventJournal journal(inotifyOptions(tree));
    ASSERT_TRUE(journal.start());
    const auto start = journal.currentEventId();
    addEntry(tree.path("one/a"));
    ASSERT_TRUE(waitForPath(journal, start, tree.path("one")));

    std::vector<std::string> delivered;
    std::promise<void> historyDelivered;
    // An hour's window: if the stop were not heard, the test would hang (and time out).
    auto replay = std::async(std::launch::async, [&] {
        return journal.replay(start, 3600, 0.5, [&](const std::vector<std::string>& paths) {
            if (delivered.empty())
                historyDelivered.set_value();
            delivered.insert(delivered.end(), paths.begin(), paths.end());
        });
    });
    historyDelivered.get_future().wait();
    journal.stopReplays();
    EXPECT_EQ(replay.get(), journal.currentEventId());
    EXPECT_EQ(delivered, std::vector<std::string> { tree.path("one") });

    // Until replays are allowed again, one begun ends once it has delivered the history.
    EXPECT_EQ(journal.replay(start, 3600, 0.5, [](const std::vector<std::string>&) {}),
        journal.currentEventId());
    journal.allowReplays();
    EXPECT_EQ(journal.replay(journal.currentEventId(), 0, 0, [](const auto&) {}),
        journal.currentEventId());
}

TEST(FsEventJournal, WatchCapIsRespected)
{
    testsupport::TempTree tree({ "a/", "b/", "c/", "d/" });
    auto options = inotifyOptions(tree);
    options.maxWatches = 3;
    KernelFsEventJournal journal(options);
    ASSERT_TRUE(journal.start());
    EXPECT_EQ(journal.watchCount(), 3u);
}

TEST(FsEventJournal, ScratchPathsAreRecognised)
{
    EXPECT_TRUE(FsEventJournal::isSystemScratchPath("/tmp/x"));
    EXPECT_TRUE(FsEventJournal::isSystemScratchPath("/var/log"));
    EXPECT_TRUE(FsEventJournal::isSystemScratchPath("/run"));
    EXPECT_TRUE(FsEventJournal::isSystemScratchPath("/private/var/x"));
    EXPECT_FALSE(FsEventJournal::isSystemScratchPath("/variable/x"));
    EXPECT_FALSE(FsEventJournal::isSystemScratchPath("/home/u/tmp"));
}

TEST(FsEventJournal, FanotifyReportsOtherProcessesButNotOurOwn)
{
    testsupport::TempTree tree({ "f/", "own/" });
    KernelFsEventJournal::Options options;
    options.roots = { tree.path() };
    KernelFsEventJournal journal(options);
    ASSERT_TRUE(journal.start());
    if (!journal.usesFanotify())
        GTEST_SKIP() << "fanotify needs privileges this process lacks";
    const auto start = journal.currentEventId();
    // Our own change comes first: the kernel queues events in order, so once the other process's
    // change is in, ours would be too had it not been dropped. How many raw events the kernel
    // delivers for one change (merged or not) is not the journal's promise.
    writeFile(tree.path("own/mine"));
    writeFile(tree.path("f/mine"));
    ASSERT_EQ(QProcess::execute(
                  QStringLiteral("touch"), { QString::fromStdString(tree.path("f/other")) }),
        0);
    ASSERT_TRUE(waitForPath(journal, start, tree.path("f")));
    EXPECT_FALSE(containsPath(journal.eventsSince(start), tree.path("own")));
}

// The whole file system's changes are kept by handle: none is looked up until a reader asks, a
// look below some folders looks up only what may lie there, and a replay gets the paths.
TEST(FsEventJournal, FanotifyLooksUpOnlyWhatAReaderNeeds)
{
    testsupport::TempTree tree({ "scope/", "scope/inner/", "busy/" });
    KernelFsEventJournal::Options options;
    options.roots = { tree.path() };
    KernelFsEventJournal journal(options);
    ASSERT_TRUE(journal.start());
    if (!journal.usesFanotify())
        GTEST_SKIP() << "fanotify needs privileges this process lacks";
    const auto start = journal.currentEventId();
    // Another program busy elsewhere on the same file system.
    const QString busy = QString::fromStdString(tree.path("busy"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"),
                  { QStringLiteral("-c"),
                      QStringLiteral("for i in $(seq 200); do echo $i > \"$0/$i\"; done"), busy }),
        0);
    // A look below no folder has the queue read and looks nothing up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto nothing = [](const std::vector<std::string>&) { ADD_FAILURE(); };
    while (journal.changesBelow(start, {}, nothing) == start
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GT(journal.currentEventId(), start);
    EXPECT_EQ(journal.resolutionCount(), 0u) << "nothing is looked up as it is recorded";

    const std::vector<std::string> scope { tree.path("scope") };
    std::vector<std::string> told;
    const auto collect = [&](const std::vector<std::string>& paths) {
        told.insert(told.end(), paths.begin(), paths.end());
    };
    // The rest of the machine writes on the same file system meanwhile: each folder is looked
    // up once, the busy one too, however many changes it had; a second look over the same
    // period looks up only what was recorded since.
    const auto seen = journal.changesBelow(start, scope, collect);
    EXPECT_TRUE(told.empty());
    const std::size_t lookedUp = journal.resolutionCount();
    const auto again = journal.changesBelow(start, scope, collect);
    EXPECT_TRUE(told.empty());
    EXPECT_LE(journal.resolutionCount() - lookedUp, again - seen);

    // A change below the folders is told; a replay of the period gets every folder's path.
    ASSERT_EQ(QProcess::execute(QStringLiteral("touch"),
                  { QString::fromStdString(tree.path("scope/inner/new")) }),
        0);
    while (told.empty() && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(5)) {
        journal.changesBelow(start, scope, collect);
        std::this_thread::yield();
    }
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), tree.path("scope/inner"));
    EXPECT_TRUE(containsPath(journal.eventsSince(start), tree.path("busy")));
}
