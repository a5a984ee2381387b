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

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return text;
}

// ---- the tree -----------------------------------------------------------------------------------

std::string treeFolder(std::uint64_t entries)
{
    if (const char* chosen = std::getenv("TRAWLER_BENCH_TREE"))
        return chosen;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/trawler-bench-fssearch-"
        + std::to_string(entries);
}

// Makes the tree unless a complete one from an earlier run is there (its stamp names the plan).
bool ensureTree(const treegen::TreePlan& plan, const std::string& root)
{
    const std::string stamp = root + ".stamp";
    const std::string expected = "entries " + std::to_string(plan.entryCount()) + " seed "
        + std::to_string(plan.options().seed) + "\n";
    std::string found;
    if (std::ifstream in(stamp); in)
        std::getline(in, found, '\0');
    if (found == expected && std::filesystem::is_directory(root))
        return true;
    std::printf("generating %llu entries in %s ...\n",
        static_cast<unsigned long long>(plan.entryCount()), root.c_str());
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove(stamp, ignored);
    std::filesystem::remove_all(root, ignored);
    std::string error;
    if (!plan.write(root, &error)) {
        std::fprintf(stderr, "cannot make the tree: %s\n", error.c_str());
        return false;
    }
    std::ofstream(stamp) << expected;
    return true;
}

// The vocabulary word whose share of names is nearest to 1% (estimated on a sample of names).
std::string wordNearOnePercent(const treegen::TreePlan& plan)
{
    const auto& words = treegen::TreePlan::vocabulary();
    std::vector<std::size_t> hits(words.size());
    std::size_t sampled = 0, index = 0;
    plan.forEachEntry([&](const treegen::PlannedEntry& entry) {
        if (index++ % 50 != 0)
            return;
        ++sampled;
        const std::string name = lowered(entry.name);
        for (std::size_t i = 0; i < words.size(); ++i)
            hits[i] += name.find(words[i]) != std::string::npos;
    });
    std::size_t best = 0;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (static_cast<unsigned char>(words[i][0]) >= 0x80)
            continue; // the tools' case folding of non-ASCII words differs from ours
        const double distance
            = std::abs(static_cast<double>(hits[i]) / static_cast<double>(sampled) - 0.01);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return words[best];
}

// ---- the floor ----------------------------------------------------------------------------------

// A bare walk: getdents64 over every folder, subfolders opened relative to their parent, the
// folders shared by `threads` walkers through one stack. Counts entries.
std::size_t floorWalk(const std::string& root, unsigned threads)
{
    struct Dir {
        int fd;
        ~Dir() { ::close(fd); }
    };
    struct Item {
        std::shared_ptr<Dir> parent;
        std::string name;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Item> stack;
    unsigned active = 0;
    bool done = false;
    std::atomic<std::size_t> total { 0 };

    auto rootDir = std::make_shared<Dir>();
    rootDir->fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootDir->fd < 0)
        return 0;
    stack.push_back({ rootDir, "." });

    auto worker = [&] {
        std::vector<char> buffer(65536);
        std::vector<Item> found;
        std::size_t count = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return done || !stack.empty(); });
            if (done)
                break;
            Item item = std::move(stack.back());
            stack.pop_back();
            ++active;
            lock.unlock();
            const int fd = ::openat(item.parent->fd, item.name.c_str(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            item = {};
            if (fd >= 0) {
                auto dir = std::make_shared<Dir>();
                dir->fd = fd;
                for (;;) {
                    const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
                    if (n <= 0)
                        break;
                    for (long at = 0; at < n;) {
                        const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
                        at += entry->d_reclen;
                        const char* name = entry->d_name;
                        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
                            continue;
                        ++count;
                        if (entry->d_type == DT_DIR)
                            found.push_back({ dir, name });
                    }
                }
            }
            lock.lock();
            --active;
            for (auto& child : found)
                stack.push_back(std::move(child));
            const bool more = !found.empty();
            found.clear();
            if (stack.empty() && active == 0) {
                done = true;
                changed.notify_all();
            } else if (more) {
                changed.notify_all();
            }
        }
        total += count;
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (auto& thread : pool)
        thread.join();
    return total;
}

// ---- the engine ---------------------------------------------------------------------------------

class BenchDelegate final : public trawler::SearchDataSourceDelegate {
public:
    explicit BenchDelegate(double start)
        : start_(start)
    {
    }
    bool shouldStop() const override { return false; }
    void searchResults(std::vector<trawler::SearchResult> results,
        const std::shared_ptr<trawler::SearchDataSource>&) override
    {
        std::lock_guard lock(mutex_);
        if (!results.empty() && firstBatch < 0)
            firstBatch = now() - start_;
        items += results.size();
    }
    void searchDataSourceFinishedSearch(const std::shared_ptr<trawler::SearchDataSource>&,
        const trawler::QueryContainerPtr&) override
    {
        std::lock_guard lock(mutex_);
        finished = now() - start_;
        changed_.notify_all();
    }
    void searchErrorOccured(std::int32_t errorNumber, const std::string& onPath) override
    {
        std::lock_guard lock(mutex_);
        ++errors;
        std::fprintf(stderr, "error %d on %s\n", errorNumber, onPath.c_str());
    }
    void searchInvalidQuery() override { }
    void wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finished >= 0; });
    }

    std::size_t items = 0;
    std::size_t errors = 0;
    double firstBatch = -1;
    double finished = -1;

private:
    double start_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
long statusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

// Resets the peak resident size, so VmHWM afterwards is the peak of what follows.
bool resetPeak() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

struct EngineRun {
    double seconds = 0;
    double firstBatch = 0;
    std::size_t items = 0;
    std::uint64_t statxCalls = 0;
    long addedKilobytes = -1; // peak resident size above the size before the search
};

EngineRun runEngine(const std::string& root, const std::string& word)
{
    const auto query = std::make_shared<const trawler::QueryContainer>(QString::fromStdString(word),
        trawler::SearchLocation(trawler::SearchLocationType::singleLocation(root), { root }));
    const bool peak = resetPeak();
    const long before = statusKilobytes("VmRSS:");
    const std::uint64_t statxBefore = platform::CatalogSearch::statxCallCount();
    const double start = now();
    auto delegate = std::make_shared<BenchDelegate>(start);
    auto engine = std::make_shared<trawler::SearchFileSystem>();
    engine->search(query, delegate);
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

// ---- the other tools ----------------------------------------------------------------------------

struct ToolRun {
    double seconds = -1;
    std::size_t lines = 0;
};

ToolRun runTool(const std::string& command)
{
    const double start = now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    ToolRun run;
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.lines += std::strchr(buffer, '\n') != nullptr;
    const int status = ::pclose(pipe);
    if (status != 0 && run.lines == 0)
        return {};
    run.seconds = now() - start;
    return run;
}

bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Installs bfs and fd-find from Debian where they are missing and installing is possible.
void installTools()
{
    if (std::getenv("TRAWLER_BENCH_NO_INSTALL") || (haveTool("bfs") && haveTool("fdfind")))
        return;
    const char* sudo = ::geteuid() == 0 ? "" : "sudo -n ";
    std::printf("installing bfs and fd-find ...\n");
    std::fflush(stdout);
    const std::string command = std::string(sudo)
        + "env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends bfs "
          "fd-find >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::printf("could not install them; the missing ones are skipped\n");
}

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

template <class Run> Run bestOf(int times, const std::function<Run()>& run)
{
    Run best = run();
    for (int i = 1; i < times; ++i) {
        Run next = run();
        if (next.seconds >= 0 && (best.seconds < 0 || next.seconds < best.seconds))
            best = next;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::uint64_t entries = 1000000;
    if (argc > 1)
        entries = std::strtoull(argv[1], nullptr, 10);
    if (entries < 1000) {
        std::fprintf(stderr, "usage: bench_fssearch [entries >= 1000]\n");
        return 2;
    }
    installTools();

    const auto plan = treegen::TreePlan::make({ .entries = entries, .seed = 1 });
    const std::string root = treeFolder(entries);
    if (!ensureTree(plan, root))
        return 1;
    // A tenth of the tree, for the memory comparison.
    const auto smallPlan = treegen::TreePlan::make({ .entries = entries / 10, .seed = 1 });
    const std::string smallRoot = treeFolder(entries / 10);
    if (!ensureTree(smallPlan, smallRoot))
        return 1;

    const std::string word = wordNearOnePercent(plan);
    std::size_t expected = 0;
    plan.forEachEntry([&](const treegen::PlannedEntry& entry) {
        expected += lowered(entry.name).find(word) != std::string::npos;
    });
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    std::printf("tree: %s (%llu entries, %llu folders)\n", root.c_str(),
        static_cast<unsigned long long>(plan.entryCount()),
        static_cast<unsigned long long>(plan.folderCount()));
    std::printf("word: \"%s\", in %zu names (%.2f%%); %u threads\n\n", word.c_str(), expected,
        100.0 * static_cast<double>(expected) / static_cast<double>(entries), threads);

    // Warm the cache: every folder and every inode once.
    floorWalk(root, threads);
    floorWalk(smallRoot, threads);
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
    const std::string pattern = quoted("*" + word + "*");
    std::vector<std::pair<std::string, ToolRun>> tools;
    if (haveTool("bfs"))
        tools.emplace_back("bfs -iname", bestOf<ToolRun>(3, [&] {
            return runTool("bfs " + folder + " -iname " + pattern + " 2>/dev/null");
        }));
    if (haveTool("fdfind"))
        tools.emplace_back("fdfind -u -j1 -i -F", bestOf<ToolRun>(3, [&] {
            return runTool("fdfind -u -j1 -i -F " + quoted(word) + " " + folder + " 2>/dev/null");
        }));
    tools.emplace_back("find -iname", bestOf<ToolRun>(3, [&] {
        return runTool("find " + folder + " -iname " + pattern + " 2>/dev/null");
    }));

    std::printf("%-28s %9s %10s\n", "", "seconds", "found");
    std::printf("%-28s %9.3f %10zu entries listed\n", "floor (getdents64 walk)", floor.seconds,
        floor.entries);
    std::printf("%-28s %9.3f %10zu\n", "SearchFileSystem", engine.seconds, engine.items);
    for (const auto& [name, run] : tools) {
        if (run.seconds < 0)
            std::printf("%-28s %9s\n", name.c_str(), "failed");
        else
            std::printf("%-28s %9.3f %10zu\n", name.c_str(), run.seconds, run.lines);
    }

    std::printf("\nengine / floor:              %6.2f   (target: <= 1.50)\n",
        engine.seconds / floor.seconds);
    for (const auto& [name, run] : tools) {
        if (run.seconds > 0)
            std::printf("engine / %-20s %6.2f%s\n", (name + ":").c_str(),
                engine.seconds / run.seconds,
                name.rfind("bfs", 0) == 0 ? "   (target: < 1.00)" : "");
    }
    std::printf("time to the first batch:     %6.3f s (target: < 0.150)\n", engine.firstBatch);
    std::printf("statx calls per reported item: %.2f (%llu calls, %zu items)\n",
        engine.items ? static_cast<double>(engine.statxCalls) / static_cast<double>(engine.items)
                     : 0.0,
        static_cast<unsigned long long>(engine.statxCalls), engine.items);
    if (engine.items != expected)
        std::printf("note: the engine found %zu, the plan holds %zu\n", engine.items, expected);

    // Memory: a search that reports nothing must not grow with the tree.
    const auto small = runEngine(smallRoot, "zqxjkv");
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
    std::printf("memory added by the search above: %s for %zu results\n",
        kilobytes(engine.addedKilobytes).c_str(), engine.items);
    return 0;
}
