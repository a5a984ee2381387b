/*
 * Runs the folder search on real trees, either small ones written out by hand or large ones
 * generated from a plan that also says what must be found. Most tests pack one criterion into a
 * CatalogSearchBlock and give it to searchAll, which calls CatalogSearch::search with one state
 * until the result is no longer EAGAIN. The first call carries the start bit, the later ones leave
 * it out and name the same folder. pathsOf then makes the matches comparable as a set of relative
 * paths. Tests that need the state itself, to restart, abandon or ask it for folder errors, make
 * the calls on their own.
 */
#include "Platform/fs/CatalogSearch.h"
#include "Platform/fs/MountTable.h"

#include "TempTree.h"
#include "UnreadableFolder.h"
#include "tools/treegen/TreeGenerator.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace platform;

// matches joins the batches of all the calls, while result is what the last call returned. calls
// counts that last call too.
struct Outcome {
    int result = 0;
    std::vector<CatalogMatch> matches;
    unsigned calls = 0;
};

// Runs a search to its end as a caller does: one start call, then continuing calls.
Outcome searchAll(const std::string& path, const CatalogSearchBlock& block, bool matchDirectories,
    std::uint32_t extraOptions = 0, std::uint32_t removedOptions = 0)
{
    // The state carries the walk from one call to the next, so it has to outlive the loop.
    Outcome outcome;
    CatalogSearchState state;
    std::vector<CatalogMatch> batch;
    bool first = true;
    for (;;) {
        // Removed options are cleared last and so win over added ones.
        const auto options
            = (catalogSearchOptions(first, matchDirectories) | extraOptions) & ~removedOptions;
        outcome.result = CatalogSearch::search(path, block, batch, options, state);
        ++outcome.calls;
        first = false;
        // maxMatches limits a single call, not the whole search.
        EXPECT_LE(batch.size(), block.maxMatches);
        for (auto& match : batch)
            outcome.matches.push_back(std::move(match));
        // The batch is collected before the result is looked at, because the call that ends the
        // search can still bring matches.
        if (outcome.result != EAGAIN)
            return outcome;
    }
}

// root must come without a trailing slash: the one character skipped after it is the separator, so
// /t/a.txt under /t becomes a.txt. A path that is already in the set marks an entry reported
// twice, which a plain comparison of sets would hide.
std::set<std::string> pathsOf(const std::vector<CatalogMatch>& matches, const std::string& root)
{
    std::set<std::string> paths;
    for (const auto& match : matches) {
        EXPECT_TRUE(paths.insert(match.path.substr(root.size() + 1)).second)
            << "reported twice: " << match.path;
    }
    return paths;
}

CatalogSearchBlock nameBlock(const std::string& word)
{
    CatalogSearchBlock block;
    block.packName(word);
    return block;
}

void setModTime(const std::string& path, time_t seconds, long nanoseconds = 0)
{
    const timespec times[2] = { { seconds, nanoseconds }, { seconds, nanoseconds } };
    // A fatal assertion in a helper leaves only the helper, so the calling test goes on after a
    // failure here. Links would be stamped themselves, not their targets.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(CatalogSearch, CriterionIsTheFirstHintPresent)
{
    using Range = std::pair<double, double>;
    struct Case {
        const char* name;
        CatalogSearchHints hints;
        CatalogCriterion criterion;
        std::int64_t lower, upper;
        bool folders;
    };
    // The hints stand in the order word, modification range, creation range, size range, and the
    // first one present decides. Date bounds lose their fraction towards zero: 1.7 becomes 1,
    // 100.9 becomes 100 and -1.5 becomes -1, where rounding down would give -2.
    const std::vector<Case> cases = {
        { "word beats dates and size",
            { "report", Range { 10, 20 }, Range { 30, 40 },
                std::pair<std::int64_t, std::int64_t> { 1, 2 } },
            CatalogCriterion::name, 0, 0, true },
        { "modification before creation",
            { std::nullopt, Range { 1.7, 100.9 }, Range { 5, 6 }, std::nullopt },
            CatalogCriterion::modificationTime, 1, 100, true },
        { "creation alone",
            { std::nullopt, std::nullopt, Range { -1.5, 2e9 + 0.99 }, std::nullopt },
            CatalogCriterion::creationTime, -1, 2000000000, true },
        { "size alone matches files only",
            { std::nullopt, std::nullopt, std::nullopt,
                std::pair<std::int64_t, std::int64_t> { 1024, 4096 } },
            CatalogCriterion::dataLength, 1024, 4096, false },
        { "nothing: every entry", {}, CatalogCriterion::none, 0, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogSearchBlock block;
        bool folders = false;
        chooseCatalogCriterion(c.hints, block, folders);
        EXPECT_EQ(block.criterion, c.criterion);
        EXPECT_EQ(folders, c.folders);
        // Bounds are compared for the date and size criteria only, so the zeros in the other rows
        // are not checked.
        if (c.criterion == CatalogCriterion::name) {
            EXPECT_EQ(block.nameWord, "report");
        } else if (c.criterion != CatalogCriterion::none) {
            EXPECT_EQ(block.lowerBound, c.lower);
            EXPECT_EQ(block.upperBound, c.upper);
        }
    }
}

TEST(CatalogSearch, OptionWords)
{
    // Asking to start adds 1 and asking for folders adds 4. The remaining 10 is set in all four
    // words: 10 + 1 + 4 = 15, 10 + 1 = 11, 10 + 4 = 14.
    EXPECT_EQ(catalogSearchOptions(true, true), 15u);
    EXPECT_EQ(catalogSearchOptions(true, false), 11u);
    EXPECT_EQ(catalogSearchOptions(false, true), 14u);
    EXPECT_EQ(catalogSearchOptions(false, false), 10u);
}

TEST(CatalogSearch, FileSystemsLeftToTheWalk)
{
    for (const char* type : { "ext4", "btrfs", "xfs", "tmpfs", "overlay", "vfat", "squashfs" })
        EXPECT_TRUE(CatalogSearch::supportsFileSystemType(type)) << type;
    // A FUSE type is refused with or without a subtype, so both fuse and fuse.sshfs are listed.
    for (const char* type :
        { "nfs", "nfs4", "cifs", "fuse", "fuseblk", "fuse.sshfs", "proc", "sysfs", "cgroup2" })
        EXPECT_FALSE(CatalogSearch::supportsFileSystemType(type)) << type;
}

TEST(CatalogSearch, NameMatchesPartOfTheNameWithoutCase)
{
    testsupport::TempTree tree({ "Reports/", "Reports/q1 REPORT.txt=abc", "Reports/notes.md",
        "old/", "old/misreported.pdf", "Café Menu.txt", "CAFÉ/", "cafe.txt", "other.txt" });
    // Links and the pipe must not be reported, although two of the three have the word in their
    // names. Links must not be followed either: a walk through old-dir-link would find
    // misreported.pdf a second time under another path.
    ASSERT_EQ(::symlink(tree.path("Reports").c_str(), tree.path("report-link").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("old").c_str(), tree.path("old-dir-link").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.path("report.fifo").c_str(), 0600), 0);

    auto outcome = searchAll(tree.path(), nameBlock("report"), true);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(pathsOf(outcome.matches, tree.path()),
        (std::set<std::string> { "Reports", "Reports/q1 REPORT.txt", "old/misreported.pdf" }));
    for (const auto& match : outcome.matches) {
        if (match.path.ends_with(".txt")) {
            EXPECT_FALSE(match.isDirectory);
            // The size is that of the contents abc given in the tree above.
            EXPECT_EQ(match.totalSize, 3u);
            EXPECT_GT(match.modifyTime.tv_sec, 0);
            EXPECT_NE(match.fileId, 0u);
        } else if (match.path.ends_with("Reports")) {
            EXPECT_TRUE(match.isDirectory);
        }
    }

    // Case is ignored beyond ASCII, so the word also finds CAFÉ, but the accent counts and
    // cafe.txt stays out.
    outcome = searchAll(tree.path(), nameBlock("café"), true);
    EXPECT_EQ(
        pathsOf(outcome.matches, tree.path()), (std::set<std::string> { "Café Menu.txt", "CAFÉ" }));
    // The same word in capitals, this time without folders, which drops CAFÉ.
    outcome = searchAll(tree.path(), nameBlock("CAFÉ"), false);
    EXPECT_EQ(pathsOf(outcome.matches, tree.path()), (std::set<std::string> { "Café Menu.txt" }));
    // A name outside ASCII can still hold an ASCII word: the Kelvin sign folds to "k".
    tree.add("\u212Aelvin scale.txt");
    // The sign takes three bytes in UTF-8, so a search of the raw bytes for an ASCII k would miss
    // this name.
    outcome = searchAll(tree.path(), nameBlock("kelvin"), true);
    EXPECT_EQ(
        pathsOf(outcome.matches, tree.path()), (std::set<std::string> { "\u212Aelvin scale.txt" }));

    // Without partial names the word must be the whole name.
    outcome
        = searchAll(tree.path(), nameBlock("CAFE.TXT"), true, 0, catalogSearchMatchPartialNames);
    // Case is still ignored when the whole name is compared.
    EXPECT_EQ(pathsOf(outcome.matches, tree.path()), (std::set<std::string> { "cafe.txt" }));
}

TEST(CatalogSearch, ComposedAndDecomposedNamesAreTheSameName)
{
    // "é" composed (C3 A9) and decomposed (e, then the combining acute accent CC 81).
    testsupport::TempTree tree({ "Caf\xC3\xA9 composed.txt", "Cafe\xCC\x81 decomposed.txt",
        "cafe plain.txt", "caf\xE9 latin1.txt" });
    // Matches keep the bytes stored on disk, so the two spellings stay separate entries in the set
    // although they compare as the same name. The word finds both of them in whichever form it is
    // written.
    const std::set<std::string> both { "Caf\xC3\xA9 composed.txt", "Cafe\xCC\x81 decomposed.txt" };
    EXPECT_EQ(pathsOf(searchAll(tree.path(), nameBlock("caf\xC3\xA9"), false).matches, tree.path()),
        both);
    EXPECT_EQ(
        pathsOf(searchAll(tree.path(), nameBlock("CAFE\xCC\x81"), false).matches, tree.path()),
        both);
    const auto whole = searchAll(tree.path(), nameBlock("cafe\xCC\x81 decomposed.txt"), false, 0,
        catalogSearchMatchPartialNames);
    EXPECT_EQ(pathsOf(whole.matches, tree.path()),
        (std::set<std::string> { "Cafe\xCC\x81 decomposed.txt" }));
    // A name that is not UTF-8 is still reported by its own bytes.
    EXPECT_EQ(pathsOf(searchAll(tree.path(), nameBlock("latin1"), false).matches, tree.path()),
        (std::set<std::string> { "caf\xE9 latin1.txt" }));
}

TEST(CatalogSearch, DateAndSizeRanges)
{
    testsupport::TempTree tree(
        { "a.txt=1234", "b.txt=12345678", "c.txt", "dir/", "dir/d.txt=12", "dir/e.txt=123" });
    setModTime(tree.path("a.txt"), 1000);
    setModTime(tree.path("b.txt"), 2000);
    setModTime(tree.path("c.txt"), 3000);
    setModTime(tree.path("dir/d.txt"), 2000);
    setModTime(tree.path("dir/e.txt"), 2001);
    // Adding entries changes a folder's own modification time, so it can be set only once the tree
    // is complete.
    setModTime(tree.path("dir"), 1500);

    CatalogSearchBlock block;
    // The bounds become 1500 and 2000, both included. That takes in dir at 1500 and the two files
    // at 2000, and leaves out e.txt at 2001.
    block.packDates(CatalogCriterion::modificationTime, 1500.9, 2000.2);
    auto outcome = searchAll(tree.path(), block, true);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(pathsOf(outcome.matches, tree.path()),
        (std::set<std::string> { "b.txt", "dir", "dir/d.txt" }));

    // The block is used again, and packing sizes replaces the date criterion. a.txt has 4 bytes
    // and e.txt 3, which is the lower bound itself, while b.txt has 8 and d.txt only 2.
    block.packSizes(3, 5);
    outcome = searchAll(tree.path(), block, false);
    EXPECT_EQ(
        pathsOf(outcome.matches, tree.path()), (std::set<std::string> { "a.txt", "dir/e.txt" }));
    // Folders have no data length, even when the options ask for them.
    block.packSizes(0, 1 << 30);
    outcome = searchAll(tree.path(), block, true);
    // A lower bound of 0 takes in the empty c.txt.
    EXPECT_EQ(pathsOf(outcome.matches, tree.path()),
        (std::set<std::string> { "a.txt", "b.txt", "c.txt", "dir/d.txt", "dir/e.txt" }));

    // Without a criterion every entry of an asked-for kind matches, so of the six entries only dir
    // is left out.
    block.criterion = CatalogCriterion::none;
    outcome = searchAll(tree.path() + "/", block, false);
    EXPECT_EQ(pathsOf(outcome.matches, tree.path()).size(), 5u) << "files only, no double slash";
}

// Bounds are whole seconds; a time counts up to the nanosecond, so upper.000000001 lies past it.
TEST(CatalogSearch, DateBoundsAreExactToTheNanosecond)
{
    struct Case {
        const char* name;
        time_t seconds;
        long nanoseconds;
        bool matches;
    };
    // Each name is also the name of the file that gets the time. The rows lie one nanosecond to
    // either side of both bounds.
    const Case cases[] = {
        { "justBeforeLower", 1499, 999'999'999, false },
        { "atLower", 1500, 0, true },
        { "justAfterLower", 1500, 1, true },
        { "justBeforeUpper", 1999, 999'999'999, true },
        { "atUpper", 2000, 0, true },
        { "justAfterUpper", 2000, 1, false },
        { "halfPastUpper", 2000, 500'000'000, false },
    };
    testsupport::TempTree tree;
    std::set<std::string> expected;
    for (const Case& c : cases) {
        tree.add(c.name);
        // This needs a file system that stores nanoseconds. One that cuts them off would turn
        // 2000.000000001 into 2000, which matches.
        setModTime(tree.path(c.name), c.seconds, c.nanoseconds);
        if (c.matches)
            expected.insert(c.name);
    }
    CatalogSearchBlock block;
    // The fractions are dropped here as well, so a file at exactly 1500 matches although 1500 is
    // less than 1500.9.
    block.packDates(CatalogCriterion::modificationTime, 1500.9, 2000.2);
    const auto outcome = searchAll(tree.path(), block, false);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(pathsOf(outcome.matches, tree.path()), expected);
}

TEST(CatalogSearch, ContinuesAcrossCallsAndStartsOver)
{
    testsupport::TempTree tree;
    for (int i = 0; i < 50; ++i) {
        // Ten files go into each of the folders f0 to f4. The folder names do not hold the word,
        // so just the 50 files match.
        std::string name = "f";
        name += std::to_string(i / 10) + "/match " + std::to_string(i) + ".txt";
        tree.add(name);
    }
    auto block = nameBlock("match");
    block.maxMatches = 7;
    block.deliverAfter = block.timeLimit; // full calls only, so the count of calls is known

    const auto outcome = searchAll(tree.path(), block, true);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(pathsOf(outcome.matches, tree.path()).size(), 50u);
    EXPECT_EQ(outcome.calls, 8u); // 7 full calls and the last with one match

    // A continuing call needs a search in progress for the same folder.
    CatalogSearchState state;
    std::vector<CatalogMatch> batch;
    EXPECT_EQ(
        CatalogSearch::search(tree.path(), block, batch, catalogSearchOptions(false, true), state),
        EINVAL);
    // Fatal on failure, because the checks that follow need a search that is still in progress.
    ASSERT_EQ(
        CatalogSearch::search(tree.path(), block, batch, catalogSearchOptions(true, true), state),
        EAGAIN);
    EXPECT_EQ(batch.size(), 7u);
    // f1 lies inside the tree being searched and is refused all the same: a continuing call must
    // name the folder the search started with.
    EXPECT_EQ(CatalogSearch::search(
                  tree.path("f1"), block, batch, catalogSearchOptions(false, true), state),
        EINVAL);
    // The start bit begins again from the top: all 50 once more.
    std::set<std::string> again;
    // The same state is used on purpose. It has already handed out seven matches, and these must
    // come again for the set to reach 50, which is also why searchAll with its fresh state would
    // not do here.
    int result
        = CatalogSearch::search(tree.path(), block, batch, catalogSearchOptions(true, true), state);
    for (;;) {
        for (const auto& match : batch)
            again.insert(match.path);
        if (result != EAGAIN)
            break;
        result = CatalogSearch::search(
            tree.path(), block, batch, catalogSearchOptions(false, true), state);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(again.size(), 50u);
}

TEST(CatalogSearch, ErrorsOfTheFolder)
{
    testsupport::TempTree tree({ "file.txt" });
    CatalogSearchState state;
    std::vector<CatalogMatch> batch;
    const auto start = catalogSearchOptions(true, true);
    // Errors of the folder come back as errno values from the call itself, and an empty block is
    // enough to provoke them.
    EXPECT_EQ(CatalogSearch::search(tree.path("missing"), {}, batch, start, state), ENOENT);
    EXPECT_EQ(CatalogSearch::search(tree.path("file.txt"), {}, batch, start, state), ENOTDIR);
    EXPECT_EQ(CatalogSearch::search("", {}, batch, start, state), ENOENT);
    const auto proc = MountTable::mountForPath("/proc");
    // The lookup may answer with another mount that holds the path, so the type is checked before
    // the refusal is expected.
    if (proc && proc->fsType == "proc") {
        EXPECT_EQ(CatalogSearch::search("/proc", {}, batch, start, state), ENOTSUP);
    }
}

TEST(CatalogSearch, ReadsAttributesOnlyOfMatches)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // The fixed seed gives the same tree on every run.
    const auto plan = treegen::TreePlan::make({ .entries = 4000, .seed = 4 });
    ASSERT_TRUE(plan.write(root));
    std::size_t expected = 0;
    // The search ignores case, so the planned names are lowered before counting. Folders are
    // counted along with files because the search below asks for both.
    plan.forEachEntry([&](const treegen::PlannedEntry& e) {
        std::string lowered = e.name;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
        expected += lowered.find("ko") != std::string::npos;
    });
    // With no matches the two counts below would agree at zero and show nothing.
    ASSERT_GT(expected, 10u);
    // The counter keeps adding up, so only the difference across the search counts.
    const auto before = CatalogSearch::statxCallCount();
    const auto outcome = searchAll(root, nameBlock("ko"), true);
    const auto statxCalls = CatalogSearch::statxCallCount() - before;
    EXPECT_EQ(outcome.matches.size(), expected);
    // One call for each match means that neither names that fail the test nor folders that are
    // merely walked through cost one.
    EXPECT_EQ(statxCalls, expected); // this file system fills in the entry types
}

// A walk asked for no attributes reads none where the listing tells each entry's kind: it reports
// the same entries with their kinds and inodes. A criterion on the attributes still reads them.
TEST(CatalogSearch, AWalkWithoutAttributesReportsNamesAndKindsAndStatsNothing)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(treegen::TreePlan::make({ .entries = 3000, .seed = 6 }).write(root));
    // Two walks need not deliver their matches in the same order, so both lists are sorted before
    // they are compared entry by entry.
    const auto sorted = [](std::vector<CatalogMatch> matches) {
        std::sort(matches.begin(), matches.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
        return matches;
    };
    // The loop variable is a copy, so each block can run once with attributes and then again
    // without them.
    for (CatalogSearchBlock block : { CatalogSearchBlock(), nameBlock(""), nameBlock("ko") }) {
        SCOPED_TRACE(static_cast<int>(block.criterion));
        const auto read = sorted(searchAll(root, block, true).matches);
        block.readAttributes = false;
        // Taken after the first walk, which does read attributes and would spoil the count.
        const auto before = CatalogSearch::statxCallCount();
        const auto named = sorted(searchAll(root, block, true).matches);
        EXPECT_EQ(CatalogSearch::statxCallCount() - before, 0u);
        // Fatal on failure, because the loop below uses one index for both lists.
        ASSERT_EQ(named.size(), read.size());
        ASSERT_GT(named.size(), 10u);
        for (std::size_t i = 0; i < named.size(); ++i) {
            EXPECT_EQ(named[i].path, read[i].path);
            EXPECT_EQ(named[i].isDirectory, read[i].isDirectory);
            EXPECT_EQ(named[i].fileId, read[i].fileId);
            EXPECT_EQ(named[i].fileSystem, read[i].fileSystem);
            EXPECT_TRUE(read[i].hasAttributes);
            // Size and time stay zero when they were not read, so a reader has to look at
            // hasAttributes before taking a zero for a real value.
            EXPECT_FALSE(named[i].hasAttributes);
            EXPECT_EQ(named[i].totalSize, 0u);
            EXPECT_EQ(named[i].modifyTime.tv_sec, 0);
        }
    }
    CatalogSearchBlock sizes;
    sizes.packSizes(1, 2000);
    sizes.readAttributes = false;
    const auto outcome = searchAll(root, sizes, false);
    // An empty result would let the loop below pass without checking anything.
    ASSERT_FALSE(outcome.matches.empty());
    for (const CatalogMatch& match : outcome.matches) {
        EXPECT_TRUE(match.hasAttributes);
        EXPECT_GE(match.totalSize, 1u);
        EXPECT_LE(match.totalSize, 2000u);
    }
}

// The parallel walk must find exactly what one walker finds, and what the plan says is there.
TEST(CatalogSearch, ParallelWalkEqualsSequentialWalk)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const auto plan = treegen::TreePlan::make({ .entries = 30000, .seed = 17 });
    ASSERT_TRUE(plan.write(root));

    // wanted states the criterion of the block a second time, in terms of the plan, so that the
    // expected entries do not come from the code under test.
    struct Expect {
        CatalogSearchBlock block;
        bool folders;
        std::function<bool(const treegen::PlannedEntry&)> wanted;
    };
    const std::string word = treegen::TreePlan::vocabulary()[3];
    std::vector<Expect> criteria;
    // The predicate holds word by reference, so word has to live as long as the list of criteria.
    criteria.push_back({ nameBlock(word), true, [&](const treegen::PlannedEntry& e) {
                            std::string lowered = e.name;
                            std::transform(
                                lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
                            return lowered.find(word) != std::string::npos;
                        } });
    CatalogSearchBlock everything;
    criteria.push_back({ everything, true, [](const treegen::PlannedEntry&) { return true; } });
    CatalogSearchBlock sizes;
    sizes.packSizes(1, 2000);
    criteria.push_back({ sizes, false, [](const treegen::PlannedEntry& e) {
                            return !e.isDirectory && e.size >= 1 && e.size <= 2000;
                        } });

    for (auto& c : criteria) {
        SCOPED_TRACE(static_cast<int>(c.block.criterion));
        // Keyed by relative path, the map is in the order that sorting the full paths gives, since
        // they all share the same root in front.
        std::map<std::string, treegen::PlannedEntry> expected;
        plan.forEachEntry([&](const treegen::PlannedEntry& e) {
            if (c.wanted(e))
                expected[e.relativePath] = e;
        });
        // A small limit makes a large result come in many calls, so handing over between calls is
        // tested along with the threads.
        c.block.maxMatches = 997;
        std::map<unsigned, std::vector<CatalogMatch>> byThreads;
        for (unsigned threads : { 1u, 8u }) {
            c.block.threads = threads;
            auto outcome = searchAll(root, c.block, c.folders);
            ASSERT_EQ(outcome.result, 0);
            std::sort(outcome.matches.begin(), outcome.matches.end(),
                [](const auto& a, const auto& b) { return a.path < b.path; });
            byThreads[threads] = std::move(outcome.matches);
        }
        const auto& sequential = byThreads[1];
        const auto& parallel = byThreads[8];
        // The sizes must agree before the loop starts, because it moves through the planned
        // entries by the index of the matches and would otherwise run past the end of the map.
        ASSERT_EQ(sequential.size(), expected.size());
        ASSERT_EQ(parallel.size(), sequential.size());
        auto planned = expected.begin();
        for (std::size_t i = 0; i < parallel.size(); ++i, ++planned) {
            EXPECT_EQ(parallel[i].path, sequential[i].path);
            EXPECT_EQ(parallel[i].fileId, sequential[i].fileId);
            EXPECT_EQ(parallel[i].path, root + "/" + planned->first);
            EXPECT_EQ(parallel[i].isDirectory, planned->second.isDirectory);
            // Folders are compared by kind only: their size is up to the file system, and their
            // time changes as entries are written into them.
            if (!planned->second.isDirectory) {
                EXPECT_EQ(parallel[i].totalSize, planned->second.size);
                EXPECT_EQ(parallel[i].modifyTime.tv_sec, planned->second.modTime);
            }
        }
    }
}

TEST(CatalogSearch, DroppingTheStateStopsARunningWalk)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(treegen::TreePlan::make({ .entries = 20000, .seed = 8 }).write(root));
    CatalogSearchBlock block;
    // Ten matches out of a tree this large leave work to do after the first call, so EAGAIN is
    // certain to be expected.
    block.maxMatches = 10;
    block.threads = 4;
    // Several searches at once, each abandoned after its first call while its walkers still run.
    std::vector<std::thread> searches;
    for (int i = 0; i < 4; ++i)
        searches.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                // Declared inside the loop, so the state is destroyed at the end of each round,
                // with its search unfinished. The four threads abandon 20 walks in all.
                CatalogSearchState state;
                std::vector<CatalogMatch> batch;
                EXPECT_EQ(CatalogSearch::search(
                              root, block, batch, catalogSearchOptions(true, true), state),
                    EAGAIN);
                EXPECT_FALSE(batch.empty());
            }
        });
    // The threads use root and block by reference, so they must end before these go out of scope.
    for (auto& search : searches)
        search.join();
}

TEST(CatalogSearch, StaysOnTheFolderDevice)
{
    testsupport::TempTree tree({ "outer.txt", "mnt/" });
    // Mounting needs privileges that a test run often lacks.
    if (::mount("tmpfs", tree.path("mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Added after the mount, so these files lie on the tmpfs and not in the folder beneath it.
    tree.add("mnt/inner.txt");
    tree.add("mnt/deeper/inner2.txt");
    const auto outcome = searchAll(tree.path(), nameBlock(".txt"), true);
    ::umount2(tree.path("mnt").c_str(), MNT_DETACH);
    // Both inner files match the word too, so it is only the change of device that keeps them out.
    EXPECT_EQ(pathsOf(outcome.matches, tree.path()), (std::set<std::string> { "outer.txt" }));
}

} // namespace

// The helpers of the unnamed namespace above stay visible here, since it belongs to the same
// source file.
TEST(CatalogSearch, ReportsEveryFolderItCannotListAndWalksTheRest)
{
    testsupport::TempTree tree(
        { "a/report.txt", "locked/report.txt", "b/deeper/locked/report.txt", "b/report.txt" });
    const std::string root = tree.path();
    // Declared after the tree, these are destroyed before it, while their folders still exist.
    testsupport::UnreadableFolder first(tree.path("locked"));
    testsupport::UnreadableFolder second(tree.path("b/deeper/locked"));
    if (!first.usable() || !second.usable())
        GTEST_SKIP() << "cannot make a folder unreadable here";

    CatalogSearchState state;
    std::vector<CatalogMatch> batch;
    std::vector<CatalogMatch> found;
    std::vector<CatalogFolderError> errors;
    // The loop is written out because searchAll keeps its state to itself, and the folder errors
    // have to be taken from the state.
    for (bool start = true;; start = false) {
        const int result = CatalogSearch::search(
            root, nameBlock("report"), batch, catalogSearchOptions(start, true), state);
        found.insert(found.end(), batch.begin(), batch.end());
        // Taken after each call, the last one included, so errors met late in the walk are not
        // missed.
        for (auto& error : state.takeFolderErrors())
            errors.push_back(std::move(error));
        if (result != EAGAIN) {
            // A folder that cannot be listed does not fail the search, which still ends with 0.
            EXPECT_EQ(result, 0);
            break;
        }
    }
    EXPECT_EQ(pathsOf(found, root), (std::set<std::string> { "a/report.txt", "b/report.txt" }));
    // The order of the errors depends on the walk, so they are sorted by path for the comparison.
    std::sort(
        errors.begin(), errors.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(errors,
        (std::vector<CatalogFolderError> {
            { root + "/b/deeper/locked", EACCES }, { root + "/locked", EACCES } }));
    EXPECT_TRUE(state.takeFolderErrors().empty()); // each reported once
}
