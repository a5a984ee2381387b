// Lists one folder of 100,000 entries with the directory iterator and, as the floor, with a bare
// getdents64 loop over the same folder (names only), plus a getdents64 loop that also makes the
// one statx per entry that the iterator needs. Prints entries per second and the ratios.
//
//   bench_listing [--entries=N] [benchmark options]
#include "Dragnet/core/DirectoryIterator.h"
#include "Platform/fs/DirectoryStream.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a scratch folder, times three ways of listing it and compares their rates. The folder's
// path and the entry count are shared globals: main sets the count from the command line,
// makeFolder fills the folder, and the benchmarks then read the path. RateReporter picks up each
// rate as the library reports it, and main looks the rates up by benchmark name for the ratios
// before it deletes the folder.
std::string folder;
long entryCount = 100'000;

void makeFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trawler-listing-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    folder = pattern;
    std::printf("making %ld entries in %s ...\n", entryCount, folder.c_str());
    // 1,000,003 is prime, so the numbers do not repeat below that many entries, yet they come out
    // of order: i = 127 gives 1,005,713 % 1,000,003 = 5710, hence "entry-5710.dat".
    for (long i = 0; i < entryCount; ++i) {
        // Word-like names of varying length; one entry in ten is a folder.
        const std::string name = folder + "/entry-" + std::to_string(i * 7919 % 1'000'003)
            + (i % 3 == 0 ? "-report.txt" : ".dat");
        if (i % 10 == 0) {
            mkdir(name.c_str(), 0700);
        } else {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) {
                // Of ten entries in a row one is a folder, two (i ending in 1 or 6) hold ten bytes
                // and seven are empty files.
                if (i % 5 == 1)
                    (void)::write(fd, "some bytes", 10);
                ::close(fd);
            }
        }
    }
}

void BM_BareGetdents64(benchmark::State& state)
{
    alignas(8) static char buffer[65536];
    std::int64_t entries = 0;
    for (auto _ : state) {
        // A fresh stream for each iteration, because a directory descriptor that was read to its
        // end returns nothing more.
        platform::DirectoryStream stream(folder.c_str());
        for (;;) {
            const ssize_t n = stream.read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            platform::DirentCursor cursor(buffer, static_cast<std::size_t>(n));
            while (cursor.next())
                ++entries;
        }
    }
    state.SetItemsProcessed(entries);
}

// The same loop as the bare one with a stat for each name, so the gap between the two rates is the
// price of that call. Only entries whose stat succeeds are counted.
void BM_Getdents64WithStatx(benchmark::State& state)
{
    alignas(8) static char buffer[65536];
    std::int64_t entries = 0;
    for (auto _ : state) {
        platform::DirectoryStream stream(folder.c_str());
        for (;;) {
            const ssize_t n = stream.read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            platform::DirentCursor cursor(buffer, static_cast<std::size_t>(n));
            while (cursor.next()) {
                platform::EntryStat stat;
                if (platform::statEntry(stream.fd(), cursor.name(), stat))
                    ++entries;
            }
        }
    }
    state.SetItemsProcessed(entries);
}

void BM_DirectoryIterator(benchmark::State& state)
{
    auto iterator = trawler::DirectoryIterator::make();
    std::int64_t entries = 0;
    for (auto _ : state) {
        // The listing is also destroyed inside the loop, so freeing its records is part of the
        // measured time.
        auto listing = iterator->contentsOfDirectoryAtPath(folder);
        entries += static_cast<std::int64_t>(listing.second.size());
        benchmark::DoNotOptimize(listing);
    }
    state.SetItemsProcessed(entries);
}

// UseRealTime bases the rates on wall-clock time and appends "/real_time" to the benchmark names,
// which main's lookups depend on.
BENCHMARK(BM_BareGetdents64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Getdents64WithStatx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectoryIterator)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the entries-per-second figure of each benchmark for the summary.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            // Aggregates such as mean and median, reported when a benchmark is repeated, are
            // skipped. Among repetitions of one name the last rate wins.
            if (rate != run.counters.end() && run.run_type == Run::RT_Iteration)
                rates[run.benchmark_name()] = rate->second.value;
        }
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--entries=", 10) == 0) {
            entryCount = std::atol(argv[i] + 10);
            // Takes the option out of argv before the benchmark library parses the rest. The step
            // back of i makes the loop look at the argument that moved into this slot.
            for (int k = i; k + 1 < argc; ++k)
                argv[k] = argv[k + 1];
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    // Comes after Initialize, which can exit by itself, as for --help, and would then leave a
    // folder behind.
    makeFolder();
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // A benchmark left out by a filter option has no entry here, and operator[] then yields 0,
    // which the check before the ratios catches.
    const double floor = reporter.rates["BM_BareGetdents64/real_time"];
    const double withStat = reporter.rates["BM_Getdents64WithStatx/real_time"];
    const double iterator = reporter.rates["BM_DirectoryIterator/real_time"];
    std::printf("\nentries per second (warm cache, one folder of %ld entries):\n", entryCount);
    std::printf("  %-36s %14.0f\n", "bare getdents64 (floor, names only)", floor);
    std::printf("  %-36s %14.0f\n", "getdents64 + one statx per entry", withStat);
    std::printf("  %-36s %14.0f\n", "DirectoryIterator", iterator);
    if (floor > 0 && withStat > 0 && iterator > 0) {
        std::printf("  iterator / floor:          %6.3f\n", iterator / floor);
        std::printf(
            "  iterator / getdents+statx: %6.3f   (target: close to 1; the statx is the cost)\n",
            iterator / withStat);
        std::printf(
            "  (what remains is making the records: two strings per entry and the page faults\n"
            "   of fresh result memory, which a folder this large takes from the system anew\n"
            "   on every listing)\n");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
