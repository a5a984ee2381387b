// Times a whole search, trawler-query for a name word on a generated tree of 1,000,000 entries
// kept inside a temporary home folder, as users keep their files (the search manager with every
// source: the command sources, the metadata engines over the home folder, the disk catalog, the
// results cache and the file-system engine), against the file-system engine alone (in this
// process, and through trawler-query --file-system-only, a fresh process like the whole search),
// the bare getdents64 floor and bfs on the same tree, warm, all in one run. The home folder
// holds a second tree beside the searched one, so that the metadata scope is larger than the
// location. Prints the time to the first batch, the time and CPU to the end with their ratios
// to the engine alone and to bfs, and the peak memory per delivered item.
//
//   bench_manager [entries]           default 1000000 (the second tree gets half as many)
//   TRAWLER_BENCH_HOME=folder         the home folder, kept between runs (default
//                                     $TMPDIR/trawler-bench-home-<n>)
//   TRAWLER_BENCH_NO_INSTALL=1        do not install bfs and fd-find when they are missing
//   TRAWLER_BENCH_QUERY=program       another trawler-query to time beside this build's (an
//                                     earlier build, for before and after in one run)
//
// Then "match everything": "*" on the same tree, where every entry is a result, against the
// floor, fd and bfs, with the peak memory of each process.
#include "Dragnet/commands/SearchManager.h"
#include "Dragnet/engines/SearchFileSystem.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace benchtree;

// ---- the engine alone ---------------------------------------------------------------------------

struct Run {
    double seconds = -1; // to the end
    double firstBatch = -1;
    std::size_t items = 0;
    long peakKilobytes = -1;
    double processSeconds = -1;
    double cpuSeconds = -1; // user and system time of the process
};

Run runEngine(const std::string& root, const std::string& word,
    std::vector<std::vector<trawler::SearchResult>>* batches = nullptr)
{
    const auto query = std::make_shared<const trawler::QueryContainer>(QString::fromStdString(word),
        trawler::SearchLocation(trawler::SearchLocationType::singleLocation(root), { root }));
    const double start = now();
    auto delegate = std::make_shared<TimingDelegate>(start);
    delegate->keepBatches = true;
    std::make_shared<trawler::SearchFileSystem>()->search(query, delegate);
    delegate->wait();
    if (batches)
        *batches = std::move(delegate->batches);
    return { delegate->finished, delegate->firstBatch, delegate->items };
}

// ---- the manager's own work
// ----------------------------------------------------------------------

// Reports recorded batches, then finished, as a counted engine.
class ReplaySource final : public trawler::SearchDataSource {
public:
    explicit ReplaySource(const std::vector<std::vector<trawler::SearchResult>>& batches)
        : batches_(batches)
    {
    }
    std::string debugDescription() const override { return "Replay"; }
    bool searchNeverEnds() const override { return false; }
    void search(trawler::QueryContainerPtr query,
        std::shared_ptr<trawler::SearchDataSourceDelegate> handler) override
    {
        for (const auto& batch : batches_)
            handler->searchResults(batch, shared_from_this());
        handler->searchDataSourceFinishedSearch(shared_from_this(), query);
    }
    void searchShouldStop() override { }

private:
    const std::vector<std::vector<trawler::SearchResult>>& batches_;
};

class CountingDelegate final : public trawler::SearchManagerDelegate {
public:
    void searchManagerIsBeginingSearches(const trawler::QueryContainerPtr&) override { }
    void searchManagerFoundItems(std::vector<trawler::SearchResult>, std::int64_t total,
        const trawler::QueryContainerPtr&) override
    {
        items = total;
    }
    void searchManagerHasFinishedAllSearches(const trawler::QueryContainerPtr&) override
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    void searchErrorOccured(std::int32_t, const std::string&) override { }
    void searchInvalidQuery() override { }
    void wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_; });
    }
    std::atomic<std::int64_t> items { 0 };

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
};

// Seconds the manager takes to take in, expand, filter and deliver the recorded batches, with no
// engine running beside it and no cache or catalog to feed.
double runDelivery(const std::string& root, const std::string& word,
    const std::vector<std::vector<trawler::SearchResult>>& batches, std::int64_t& delivered)
{
    trawler::SearchManager::Configuration configuration;
    configuration.engines = [&] {
        return std::vector<std::shared_ptr<trawler::SearchDataSource>> {
            std::make_shared<ReplaySource>(batches)
        };
    };
    const auto query = std::make_shared<const trawler::QueryContainer>(QString::fromStdString(word),
        trawler::SearchLocation(trawler::SearchLocationType::singleLocation(root), { root }));
    auto delegate = std::make_shared<CountingDelegate>();
    const double start = now();
    auto manager
        = trawler::SearchManager::make(delegate, trawler::SystemItems::included, configuration);
    manager->searchFor(query);
    delegate->wait();
    const double seconds = now() - start;
    delivered = delegate->items;
    return seconds;
}

// User and system seconds of the children waited for so far.
double childrenCpuSeconds()
{
    struct rusage usage { };
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ---- whole searches, through the harness
// ---------------------------------------------------------

// The numbers of the harness's summary line ("summary: items=… first_batch_ms=… …"), run with
// `home` as its home folder (its settings, caches and file-event journal live there). The
// metadata queries walk `home` in place of the whole computer, so that they do not wander over
// whatever else the machine holds.
Run runHarness(const std::string& root, const std::string& word, const std::string& home,
    bool fileSystemOnly = false, const std::string& program = TRAWLER_QUERY_PATH)
{
    const std::string command = "env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="
        + quoted(home) + " " + program + " --quiet --system"
        + (fileSystemOnly ? " --file-system-only" : "") + " --metadata-root " + quoted(home)
        + " --location " + quoted(root) + " " + quoted(word) + " 2>&1 >/dev/null";
    const double start = now();
    const double cpuBefore = childrenCpuSeconds();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::map<std::string, std::string> values;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        if (std::strncmp(line, "summary:", 8) != 0) {
            std::fputs(line, stderr);
            continue;
        }
        std::istringstream fields(line + 8);
        std::string field;
        while (fields >> field) {
            const auto equals = field.find('=');
            if (equals != std::string::npos)
                values[field.substr(0, equals)] = field.substr(equals + 1);
        }
    }
    const int status = ::pclose(pipe);
    Run run;
    run.processSeconds = now() - start;
    run.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    if (status != 0 || values["finished_ms"].empty() || values["finished_ms"] == "-")
        return run;
    const auto number = [&](const char* key) {
        const std::string& text = values[key];
        return text.empty() || text == "-" ? -1.0 : std::atof(text.c_str());
    };
    run.seconds = number("finished_ms") / 1000.0;
    run.firstBatch = number("first_batch_ms") / 1000.0;
    run.items = static_cast<std::size_t>(std::max(0.0, number("items")));
    run.peakKilobytes = static_cast<long>(number("peak_rss_kb"));
    return run;
}

// "*" on the tree: every entry found, by every source, by the engine alone, by fd and by bfs.
void matchEverything(
    const std::string& root, const std::string& home, double floorSeconds, std::size_t floorEntries)
{
    const std::string word = "*";
    const auto engineProcess = bestOf<Run>(3, [&] { return runHarness(root, word, home, true); });
    const auto whole = bestOf<Run>(3, [&] { return runHarness(root, word, home); });
    Run earlier;
    if (const char* other = std::getenv("TRAWLER_BENCH_QUERY"))
        earlier = bestOf<Run>(3, [&] { return runHarness(root, word, home, false, other); });
    ToolRun fd;
    ToolRun bfs;
    if (haveTool("fdfind")) {
        fd = bestOf<ToolRun>(3, [&] { return runToolForPeak("fdfind -uu . " + quoted(root)); });
        fd.lines = runTool("fdfind -uu . " + quoted(root) + " 2>/dev/null").lines;
    }
    if (haveTool("bfs")) {
        bfs = bestOf<ToolRun>(
            3, [&] { return runToolForPeak("bfs " + quoted(root) + " -mindepth 1 -name '*'"); });
        bfs.lines = runTool("bfs " + quoted(root) + " -mindepth 1 -name '*' 2>/dev/null").lines;
    }
    // Last: it keeps every result in this process.
    const auto engine = bestOf<Run>(3, [&] { return runEngine(root, word); });

    std::printf(
        "\nmatch everything: \"%s\" on the tree (%zu entries)\n", word.c_str(), floorEntries);
    std::printf("%-40s %9s %8s %9s %10s\n", "", "end (s)", "/ floor", "found", "peak (MB)");
    const auto line = [&](const char* name, double seconds, std::size_t found, long peak) {
        if (seconds < 0) {
            std::printf("%-40s %9s\n", name, "failed");
            return;
        }
        std::printf("%-40s %9.3f %8.2f %9zu", name, seconds, seconds / floorSeconds, found);
        if (peak > 0)
            std::printf(" %10.0f", double(peak) / 1024.0);
        std::printf("\n");
    };
    line("floor (getdents64 walk of the tree)", floorSeconds, floorEntries, -1);
    line("SearchFileSystem alone (in this process)", engine.seconds, engine.items, -1);
    line("trawler-query --file-system-only", engineProcess.seconds, engineProcess.items,
        engineProcess.peakKilobytes);
    line("trawler-query (every source)", whole.seconds, whole.items, whole.peakKilobytes);
    if (std::getenv("TRAWLER_BENCH_QUERY"))
        line("  the same, TRAWLER_BENCH_QUERY", earlier.seconds, earlier.items,
            earlier.peakKilobytes);
    if (fd.seconds >= 0)
        line("fdfind -uu .", fd.seconds, fd.lines, fd.peakKilobytes);
    if (bfs.seconds >= 0)
        line("bfs -name '*'", bfs.seconds, bfs.lines, bfs.peakKilobytes);
    if (whole.seconds < 0 || engineProcess.seconds < 0)
        return;
    std::printf("every source / floor:           %7.2f     (target: <= 3.0)\n",
        whole.seconds / floorSeconds);
    if (fd.seconds > 0)
        std::printf("fd / every source:              %7.2f     (target: > 1.0)\n",
            fd.seconds / whole.seconds);
    std::printf("engine alone / floor:           %7.2f     (target: <= 2.0; trawler-query "
                "--file-system-only)\n",
        engineProcess.seconds / floorSeconds);
    std::printf("peak memory, every source:      %7.0f MB  (target: <= 300)\n",
        double(whole.peakKilobytes) / 1024.0);
    if (whole.items != floorEntries)
        std::printf("note: the search delivered %zu, the walk met %zu entries\n", whole.items,
            floorEntries);
}

} // namespace

int main(int argc, char** argv)
{
    if (const int measured = peakOfMain(argc, argv); measured >= 0)
        return measured;
    QCoreApplication app(argc, argv);
    std::uint64_t entries = 1000000;
    if (argc > 1)
        entries = std::strtoull(argv[1], nullptr, 10);
    if (entries < 1000) {
        std::fprintf(stderr, "usage: bench_manager [entries >= 1000]\n");
        return 2;
    }
    installTools({ "bfs", "fdfind" }, "bfs fd-find");

    // The home folder: the searched tree in Documents, another one beside it.
    std::string home;
    if (const char* chosen = std::getenv("TRAWLER_BENCH_HOME"))
        home = chosen;
    else
        home = treeFolder(entries, "home");
    const auto plan = treegen::TreePlan::make({ .entries = entries, .seed = 1 });
    const auto otherPlan = treegen::TreePlan::make({ .entries = entries / 2, .seed = 2 });
    const std::string root = home + "/Documents/tree";
    std::filesystem::create_directories(home + "/Documents");
    if (!ensureTree(plan, root) || !ensureTree(otherPlan, home + "/Archive"))
        return 1;
    const std::string word = wordNearShare(plan, 0.01);
    const std::size_t expected = namesHolding(plan, word);
    std::printf("home: %s (%llu entries beside the tree)\ntree: %s (%llu entries)\n"
                "word: \"%s\", in %zu names\n\n",
        home.c_str(), static_cast<unsigned long long>(otherPlan.entryCount()), root.c_str(),
        static_cast<unsigned long long>(plan.entryCount()), word.c_str(), expected);

    // Warm the cache, and the harness's own start-up.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    floorWalk(home, threads);
    runEngine(root, "zqxjkv");
    runHarness(root, "zqxjkv", home);

    struct FloorRun {
        double seconds = -1;
        std::size_t entries = 0;
    };
    const auto floor = bestOf<FloorRun>(3, [&] {
        const double start = now();
        const std::size_t count = floorWalk(root, threads);
        return FloorRun { now() - start, count };
    });
    const auto engine = bestOf<Run>(3, [&] { return runEngine(root, word); });
    std::vector<std::vector<trawler::SearchResult>> recorded;
    runEngine(root, word, &recorded);
    // As trawler-query --system runs: the home folder may lie below /tmp, a system folder.
    trawler::SearchManager::setSearchInsideSystemAndAppsSetting(true);
    double delivery = 1e9;
    std::int64_t delivered = 0;
    for (int i = 0; i < 5; ++i)
        delivery = std::min(delivery, runDelivery(root, word, recorded, delivered));
    const auto engineProcess = bestOf<Run>(3, [&] { return runHarness(root, word, home, true); });
    const auto whole = bestOf<Run>(3, [&] { return runHarness(root, word, home); });
    Run earlier;
    if (const char* other = std::getenv("TRAWLER_BENCH_QUERY"))
        earlier = bestOf<Run>(3, [&] { return runHarness(root, word, home, false, other); });
    // The same whole search when nothing matches: what the process needs without results.
    const auto empty = bestOf<Run>(3, [&] { return runHarness(root, "zqxjkv", home); });
    ToolRun bfs;
    if (haveTool("bfs"))
        bfs = bestOf<ToolRun>(3, [&] {
            return runTool(
                "bfs " + quoted(root) + " -iname " + quoted("*" + word + "*") + " 2>/dev/null");
        });

    std::printf("%-40s %9s %12s %8s %8s\n", "", "end (s)", "1st batch", "found", "CPU (s)");
    const auto line = [](const char* name, const Run& run) {
        if (run.seconds < 0)
            std::printf("%-40s %9s\n", name, "failed");
        else if (run.cpuSeconds < 0)
            std::printf(
                "%-40s %9.3f %9.1f ms %8zu\n", name, run.seconds, run.firstBatch * 1000, run.items);
        else
            std::printf("%-40s %9.3f %9.1f ms %8zu %8.2f\n", name, run.seconds,
                run.firstBatch * 1000, run.items, run.cpuSeconds);
    };
    std::printf("%-40s %9.3f %12s %8zu\n", "floor (getdents64 walk of the tree)", floor.seconds, "",
        floor.entries);
    line("SearchFileSystem alone (in this process)", engine);
    line("trawler-query --file-system-only", engineProcess);
    line("trawler-query (every source)", whole);
    if (std::getenv("TRAWLER_BENCH_QUERY"))
        line("  the same, TRAWLER_BENCH_QUERY", earlier);
    if (bfs.seconds >= 0)
        std::printf("%-40s %9.3f %12s %8zu\n", "bfs -iname", bfs.seconds, "", bfs.lines);
    if (whole.seconds < 0 || engineProcess.seconds < 0)
        return 1;

    std::printf(
        "\ntime to the first batch:        %7.1f ms  (target: < 150)\n", whole.firstBatch * 1000);
    std::printf("every source / engine alone:    %7.2f     (target: <= 1.20; both in a fresh "
                "trawler-query process)\n",
        whole.seconds / engineProcess.seconds);
    std::printf("  the same in CPU seconds:      %7.2f\n",
        engineProcess.cpuSeconds > 0 ? whole.cpuSeconds / engineProcess.cpuSeconds : 0.0);
    if (floor.seconds > 0)
        std::printf("every source / floor:           %7.2f     (target: <= 1.10)\n"
                    "engine alone / floor:           %7.2f\n",
            whole.seconds / floor.seconds, engineProcess.seconds / floor.seconds);
    if (floor.seconds > 0 && earlier.seconds > 0)
        std::printf("  the same, TRAWLER_BENCH_QUERY: %7.2f\n", earlier.seconds / floor.seconds);
    if (bfs.seconds > 0)
        std::printf("bfs / every source:             %7.2f     (target: >= 4.0)\n",
            bfs.seconds / whole.seconds);
    std::printf("manager's own work:             %7.2f us per item (%lld items in %.1f ms, "
                "engines and stores left out)\n",
        delivered ? delivery * 1e6 / double(delivered) : 0.0, static_cast<long long>(delivered),
        delivery * 1000);
    if (whole.items > 0 && whole.peakKilobytes > 0 && empty.peakKilobytes > 0) {
        const double perItem = static_cast<double>(whole.peakKilobytes - empty.peakKilobytes)
            * 1024.0 / static_cast<double>(whole.items);
        std::printf("peak memory per delivered item: %7.0f bytes (peak %ld KiB, %ld KiB when "
                    "nothing is found)\n",
            perItem, whole.peakKilobytes, empty.peakKilobytes);
    }
    if (whole.items != expected)
        std::printf("note: the search delivered %zu, the plan holds %zu names with the word\n",
            whole.items, expected);
    matchEverything(root, home, floor.seconds, floor.entries);
    return 0;
}
