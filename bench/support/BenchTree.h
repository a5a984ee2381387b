#pragma once

// The generated tree the search benchmarks share (kept between runs, remade only when its plan
// changes), and the small helpers they all need around it: the clock, the tools they compare
// against, the best of several runs, the process's memory.

#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Platform/foundation/AsciiCase.h"
#include "tools/treegen/TreeGenerator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace benchtree {

inline double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline std::string lowered(std::string_view text) { return platform::asciiLowered(text); }

// The text as one shell word.
inline std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// TRAWLER_BENCH_TREE, else $TMPDIR/trawler-bench-<kind>-<entries>. The search benchmarks share
// the "fssearch" tree.
inline std::string treeFolder(std::uint64_t entries, const char* kind = "fssearch")
{
    if (const char* chosen = std::getenv("TRAWLER_BENCH_TREE"))
        return chosen;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/trawler-bench-" + kind + "-"
        + std::to_string(entries);
}

// Makes the tree unless a complete one from an earlier run is there (its stamp names the plan).
inline bool ensureTree(const treegen::TreePlan& plan, const std::string& root)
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

// Which texts `wordNearShare` may choose: the vocabulary's ASCII words (the tools' case folding of
// the others differs from ours), or also single letters and pairs of letters, for shares no word
// has.
enum class ShareCandidates { words, wordsAndLetters };

// The candidate whose share of names is nearest to `share`, estimated on every `sampleEvery`-th
// name; the first such candidate when several are as near.
inline std::string wordNearShare(const treegen::TreePlan& plan, double share,
    ShareCandidates which = ShareCandidates::words, std::size_t sampleEvery = 50)
{
    std::vector<std::string> candidates;
    for (const std::string& word : treegen::TreePlan::vocabulary())
        if (static_cast<unsigned char>(word[0]) < 0x80)
            candidates.push_back(word);
    if (which == ShareCandidates::wordsAndLetters)
        for (char first = 'a'; first <= 'z'; ++first) {
            candidates.push_back(std::string(1, first));
            for (char second = 'a'; second <= 'z'; ++second)
                candidates.push_back(std::string { first, second });
        }
    std::vector<std::size_t> hits(candidates.size());
    std::size_t sampled = 0, index = 0;
    plan.forEachEntry([&](const treegen::PlannedEntry& entry) {
        if (index++ % sampleEvery != 0)
            return;
        ++sampled;
        const std::string name = lowered(entry.name);
        for (std::size_t i = 0; i < candidates.size(); ++i)
            hits[i] += name.find(candidates[i]) != std::string::npos;
    });
    std::size_t best = 0;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double distance
            = std::abs(static_cast<double>(hits[i]) / static_cast<double>(sampled) - share);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return candidates[best];
}

// How many names of the plan hold the word.
inline std::size_t namesHolding(const treegen::TreePlan& plan, const std::string& word)
{
    std::size_t count = 0;
    plan.forEachEntry([&](const treegen::PlannedEntry& entry) {
        count += lowered(entry.name).find(word) != std::string::npos;
    });
    return count;
}

// ---- one engine's search ----------------------------------------------------------------------

// Takes an engine's batches for a benchmark: the time from `start` (a `now()`) to the first
// non-empty batch and to the end, the items, and the folders it could not read (printed). With
// `keepBatches` set before the search it also keeps the batches.
class TimingDelegate final : public trawler::SearchDataSourceDelegate {
public:
    explicit TimingDelegate(double start)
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
        if (keepBatches && !results.empty())
            batches.push_back(std::move(results));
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

    bool keepBatches = false;
    std::size_t items = 0;
    std::size_t errors = 0;
    double firstBatch = -1;
    double finished = -1;
    std::vector<std::vector<trawler::SearchResult>> batches;

private:
    double start_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// ---- the tools compared against -----------------------------------------------------------------

struct ToolRun {
    double seconds = -1; // negative when the tool failed and printed nothing
    std::size_t lines = 0;
    long peakKilobytes = -1; // where measured
};

// The peak memory of a command, read by a process of small memory: a child forked from a large
// process starts with that process's pages counted as its own. A benchmark's main calls
// `peakOfMain` first; `runToolForPeak` runs the benchmark itself again as that small process.
inline constexpr const char* peakOfArgument = "--peak-of";

inline int peakOfMain(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], peakOfArgument) != 0)
        return -1;
    const std::string line = std::string("exec ") + argv[2] + " >/dev/null 2>&1";
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage { };
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

// Runs a shell command with its output thrown away, timing it and reading its peak memory.
inline ToolRun runToolForPeak(const std::string& command)
{
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0)
        return {};
    self.resize(std::size_t(length));
    std::string quotedCommand = "'";
    for (char c : command)
        quotedCommand += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quotedCommand += "'";
    const double start = now();
    FILE* pipe = ::popen(("'" + self + "' " + peakOfArgument + " " + quotedCommand).c_str(), "r");
    if (!pipe)
        return {};
    long peak = -1;
    if (std::fscanf(pipe, "%ld", &peak) != 1)
        peak = -1;
    if (::pclose(pipe) != 0 || peak < 0)
        return {};
    ToolRun run;
    run.seconds = now() - start;
    run.peakKilobytes = peak;
    return run;
}

// Runs a shell command, counting the lines it prints.
inline ToolRun runTool(const std::string& command)
{
    const double start = now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    ToolRun run;
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.lines += std::strchr(buffer, '\n') != nullptr;
    if (::pclose(pipe) != 0 && run.lines == 0)
        return {};
    run.seconds = now() - start;
    return run;
}

inline bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Installs the Debian packages where one of the commands is missing and installing is possible
// (TRAWLER_BENCH_NO_INSTALL unset, root or password-less sudo).
inline void installTools(const std::vector<const char*>& commands, const std::string& packages)
{
    if (std::getenv("TRAWLER_BENCH_NO_INSTALL"))
        return;
    if (std::all_of(commands.begin(), commands.end(), haveTool))
        return;
    const char* sudo = ::geteuid() == 0 ? "" : "sudo -n ";
    std::printf("installing %s ...\n", packages.c_str());
    std::fflush(stdout);
    const std::string command = std::string(sudo)
        + "env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "
        + packages + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::printf("could not install %s; the missing ones are skipped\n", packages.c_str());
}

// The fastest of `times` runs; a run with negative `seconds` failed and is passed over.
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

// ---- memory ------------------------------------------------------------------------------------

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
inline long statusKilobytes(const char* key)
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
inline bool resetPeak() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

} // namespace benchtree
