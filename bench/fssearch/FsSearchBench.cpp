// Times the file-system search engine on a generated tree of 1,000,000 entries against the floor
// (a bare parallel getdents64 walk with the engine's thread count) and against bfs, fd and find
// with the same name test. Prints each time (best of three, warm cache), the ratios, the time to
// the first batch, the statx calls per reported item and the memory a search adds.
//
//   bench_fssearch [entries]          default 1000000
//   TRAWLER_BENCH_TREE=folder         where the tree is kept between runs
//                                     (default $TMPDIR/trawler-bench-fssearch-<entries>)
//   TRAWLER_BENCH_NO_INSTALL=1        do not install bfs and fd-find when they are missing
#include "Dragnet/engines/SearchFileSystem.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Platform/fs/CatalogSearch.h"
#include "bench/support/BenchTree.h"
#include "bench/support/FloorWalk.h"
#include "tools/treegen/TreeGenerator.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace benchtree;

// ---- the engine ---------------------------------------------------------------------------------

struct EngineRun {
    // Both times come from the delegate, which is given the start time taken just before the
    // engine is made.
    double seconds = 0;
    double firstBatch = 0;
    std::size_t items = 0;
    std::uint64_t statxCalls = 0;
    // Stays -1 when resetPeak() returns false; main then prints it as unknown.
    long addedKilobytes = -1; // peak resident size above the size before the search
};

// Runs one search to its end and gathers its figures. Memory and statx calls are taken as
// differences between readings before and after, so runs must follow one another and not overlap.
EngineRun runEngine(const std::string& root, const std::string& word)
{
    const auto query = std::make_shared<const trawler::QueryContainer>(QString::fromStdString(word),
        trawler::SearchLocation(trawler::SearchLocationType::singleLocation(root), { root }));
    const bool peak = resetPeak();
    // The baseline is read before the delegate and the engine exist, so their own memory counts as
    // added by the search.
    const long before = statusKilobytes("VmRSS:");
    const std::uint64_t statxBefore = platform::CatalogSearch::statxCallCount();
    const double start = now();
    auto delegate = std::make_shared<TimingDelegate>(start);
    auto engine = std::make_shared<trawler::SearchFileSystem>();
    engine->search(query, delegate);
    // The delegate's figures are read only once the search has finished.
    delegate->wait();
    EngineRun run;
    run.seconds = delegate->finished;
    run.firstBatch = delegate->firstBatch;
    run.items = delegate->items;
    run.statxCalls = platform::CatalogSearch::statxCallCount() - statxBefore;
    if (peak)
        run.addedKilobytes = statusKilobytes("VmHWM:") - before;
    return run;
}

} // namespace

// Prepares two trees, warms the cache, times the floor, the engine and the tools, and measures
// memory last. Returns 2 for too small a count and 1 when a tree cannot be had; a missed target is
// only printed and still returns 0.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::uint64_t entries = 1000000;
    // Text that is not a number gives 0 and so ends in the usage message below.
    if (argc > 1)
        entries = std::strtoull(argv[1], nullptr, 10);
    // With the smallest count allowed, the tenth used for the memory comparison still has 100
    // entries.
    if (entries < 1000) {
        std::fprintf(stderr, "usage: bench_fssearch [entries >= 1000]\n");
        return 2;
    }
    installTools({ "bfs", "fdfind" }, "bfs fd-find");

    const auto plan = treegen::TreePlan::make({ .entries = entries, .seed = 1 });
    const std::string root = treeFolder(entries);
    if (!ensureTree(plan, root))
        return 1;
    // A tenth of the tree, for the memory comparison.
    const auto smallPlan = treegen::TreePlan::make({ .entries = entries / 10, .seed = 1 });
    const std::string smallRoot = treeFolder(entries / 10);
    if (!ensureTree(smallPlan, smallRoot))
        return 1;

    // Aims at one name in a hundred, about 10,000 of the default 1,000,000. The share is only
    // approximate, so the names that really hold the word are counted next.
    const std::string word = wordNearShare(plan, 0.01);
    const std::size_t expected = namesHolding(plan, word);
    // hardware_concurrency() may return 0 when it cannot tell; the floor walk then still gets two
    // threads.
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    std::printf("tree: %s (%llu entries, %llu folders)\n", root.c_str(),
        static_cast<unsigned long long>(plan.entryCount()),
        static_cast<unsigned long long>(plan.folderCount()));
    std::printf("word: \"%s\", in %zu names (%.2f%%); %u threads\n\n", word.c_str(), expected,
        100.0 * static_cast<double>(expected) / static_cast<double>(entries), threads);

    // Warm the cache: every folder and every inode once.
    floorWalk(root, threads);
    floorWalk(smallRoot, threads);
    // The engine is run once untimed as well, so no timed run is the first one in the process.
    runEngine(root, "zqxjkv");

    struct FloorRun {
        double seconds = -1;
        std::size_t entries = 0;
    };
    const auto floor = bestOf<FloorRun>(3, [&] {
        const double start = now();
        const std::size_t count = floorWalk(root, threads);
        return FloorRun { now() - start, count };
    });
    const auto engine = bestOf<EngineRun>(3, [&] { return runEngine(root, word); });

    const std::string folder = quoted(root);
    // The quotes keep the shell from expanding the stars; they are for the name test of bfs and
    // find.
    const std::string pattern = quoted("*" + word + "*");
    std::vector<std::pair<std::string, ToolRun>> tools;
    // A tool that is still missing gets no row in either table, and the benchmark goes on without
    // it.
    if (haveTool("bfs"))
        tools.emplace_back("bfs -iname", bestOf<ToolRun>(3, [&] {
            return runTool("bfs " + folder + " -iname " + pattern + " 2>/dev/null");
        }));
    if (haveTool("fdfind"))
        tools.emplace_back("fdfind -u -j1 -i -F", bestOf<ToolRun>(3, [&] {
            // fd matches parts of names, so the word goes without stars, and -F takes it
            // literally. -u adds hidden and ignored files, as the other tools list them too; -j1
            // keeps it to one thread.
            return runTool("fdfind -u -j1 -i -F " + quoted(word) + " " + folder + " 2>/dev/null");
        }));
    // Added without a lookup, so find has a row even when it fails.
    tools.emplace_back("find -iname", bestOf<ToolRun>(3, [&] {
        return runTool("find " + folder + " -iname " + pattern + " 2>/dev/null");
    }));

    std::printf("%-28s %9s %10s\n", "", "seconds", "found");
    std::printf("%-28s %9.3f %10zu entries listed\n", "floor (getdents64 walk)", floor.seconds,
        floor.entries);
    std::printf("%-28s %9.3f %10zu\n", "SearchFileSystem", engine.seconds, engine.items);
    for (const auto& [name, run] : tools) {
        // A negative time marks a failed run.
        if (run.seconds < 0)
            std::printf("%-28s %9s\n", name.c_str(), "failed");
        else
            std::printf("%-28s %9.3f %10zu\n", name.c_str(), run.seconds, run.lines);
    }

    // An engine time of 1.2 s over a floor of 1.0 s prints 1.20, within the target.
    std::printf("\nengine / floor:              %6.2f   (target: <= 1.50)\n",
        engine.seconds / floor.seconds);
    for (const auto& [name, run] : tools) {
        // Failed runs and zero times are skipped, as they give no usable ratio. The rfind() call
        // tests for a leading "bfs", so only that row shows a target.
        if (run.seconds > 0)
            std::printf("engine / %-20s %6.2f%s\n", (name + ":").c_str(),
                engine.seconds / run.seconds,
                name.rfind("bfs", 0) == 0 ? "   (target: < 1.00)" : "");
    }
    std::printf("time to the first batch:     %6.3f s (target: < 0.150)\n", engine.firstBatch);
    // 20,000 calls for 10,000 items print 2.00; with no items the ratio is given as 0 instead of
    // dividing by zero.
    std::printf("statx calls per reported item: %.2f (%llu calls, %zu items)\n",
        engine.items ? static_cast<double>(engine.statxCalls) / static_cast<double>(engine.items)
                     : 0.0,
        static_cast<unsigned long long>(engine.statxCalls), engine.items);
    if (engine.items != expected)
        std::printf("note: the engine found %zu, the plan holds %zu\n", engine.items, expected);

    // Memory: a search that reports nothing must not grow with the tree.
    const auto small = runEngine(smallRoot, "zqxjkv");
    // This tree has ten times the entries of the small one, so memory that followed the tree's
    // size would show as a clear gap between the two figures.
    const auto large = runEngine(root, "zqxjkv");
    auto kilobytes = [](long value) {
        return value >= 0 ? std::to_string(value) + " KiB" : std::string("(unknown)");
    };
    std::printf("memory added by a search that reports nothing: %s on %llu entries, %s on %llu "
                "(target: no growth)\n",
        kilobytes(small.addedKilobytes).c_str(),
        static_cast<unsigned long long>(smallPlan.entryCount()),
        kilobytes(large.addedKilobytes).c_str(),
        static_cast<unsigned long long>(plan.entryCount()));
    // This figure belongs to the one run that bestOf() returned, not to the three runs together.
    std::printf("memory added by the search above: %s for %zu results\n",
        kilobytes(engine.addedKilobytes).c_str(), engine.items);
    return 0;
}
