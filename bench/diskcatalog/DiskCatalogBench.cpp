// Catalogues a generated tree of 200,000 entries with the disk catalog, prints the memory the
// catalog holds per entry, then times a catalog search for a word found in about 1% of the
// names (every hit checked on disk, as a search does).
//
//   bench_diskcatalog [--entries=N] [benchmark options]
//   TRAWLER_BENCH_TREE=<folder> keeps the tree somewhere else (default: $TMPDIR).
#include "Dragnet/engines/DiskCatalogDataEngine.h"
#include "Dragnet/language/QueryContainer.h"
#include "Platform/Services.h"
#include "Platform/fs/FileIdRegistry.h"
#include "Platform/fs/VolumeLayout.h"
#include "bench/support/BenchTree.h"
#include "tools/treegen/TreeGenerator.h"

#include <QCoreApplication>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <new>
#include <string>
#include <sys/resource.h>

// Every C++ allocation of every thread, by usable size, so the catalog's own heap can be read
// whichever thread (and malloc arena) made it.
std::atomic<std::int64_t> heapBytes { 0 };

void* operator new(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    heapBytes += static_cast<std::int64_t>(malloc_usable_size(block));
    return block;
}
void operator delete(void* block) noexcept
{
    if (!block)
        return;
    heapBytes -= static_cast<std::int64_t>(malloc_usable_size(block));
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

using namespace benchtree;

std::uint64_t entryCount = 200'000;
std::shared_ptr<trawler::DiskCatalogDataEngine> engine;
std::shared_ptr<trawler::QueryContainer> query;
std::size_t hitCount = 0;

// The Linux layout calls the temporary folder a system folder, whose entries a catalog skips;
// this one has no system folders, so the generated tree is catalogued whole.
class BenchLayout final : public platform::VolumeLayout {
public:
    std::string volumesFolder() const override { return {}; }
    std::optional<std::string> bootVolumePath() const override { return std::string("/"); }
    bool rewritesPathsOntoBootVolume() const override { return false; }
    std::string volumeRootOutsideVolumesFolder(std::string_view) const override { return "/"; }
    const std::vector<std::string>& displayPrefixes() const override { return none_; }
    std::vector<std::string> walkSkipFolders(std::string_view) const override { return {}; }
    const std::vector<std::string>& systemDiskMarkers() const override { return none_; }
    const std::vector<std::string>& systemFolders() const override { return none_; }
    const std::vector<std::string>& systemPaths() const override { return none_; }
    std::optional<std::string> userLibraryFolder() const override { return std::nullopt; }

private:
    std::vector<std::string> none_;
};

double threadCpuMilliseconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void BM_CatalogSearch(benchmark::State& state)
{
    const QString word = *query->querySearchArguments.word;
    for (auto _ : state) {
        std::vector<trawler::SearchResult> results;
        engine->catalogsAccessQueue.sync([&] {
            const double start = threadCpuMilliseconds();
            results = engine->searchFor(word, *query);
            state.counters["queue_cpu_ms"] = threadCpuMilliseconds() - start;
        });
        hitCount = results.size();
        benchmark::DoNotOptimize(results);
    }
}

// The same search for a word no name holds: the scan of the catalog alone.
void BM_CatalogScanWithoutHits(benchmark::State& state)
{
    const QString word = QStringLiteral("zqxjkv");
    for (auto _ : state) {
        std::vector<trawler::SearchResult> results;
        engine->catalogsAccessQueue.sync([&] { results = engine->searchFor(word, *query); });
        benchmark::DoNotOptimize(results);
    }
}

BENCHMARK(BM_CatalogSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogScanWithoutHits)->Unit(benchmark::kMillisecond)->UseRealTime();

class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> milliseconds;
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--entries=", 10) == 0) {
            entryCount = std::strtoull(argv[i] + 10, nullptr, 10);
            for (int k = i; k + 1 < argc; ++k)
                argv[k] = argv[k + 1];
            --argc;
            --i;
        }
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const auto plan = treegen::TreePlan::make({ .entries = entryCount, .seed = 1 });
    const std::string root = treeFolder(entryCount, "diskcatalog");
    if (!ensureTree(plan, root))
        return 1;
    std::vector<std::string> folders { root };
    plan.forEachEntry([&](const treegen::PlannedEntry& entry) {
        if (entry.isDirectory)
            folders.push_back(root + "/" + entry.relativePath);
    });

    platform::Services replacement;
    replacement.volumeLayout = std::make_shared<BenchLayout>();
    platform::ScopedServices scoped(replacement);
    engine = std::make_shared<trawler::DiskCatalogDataEngine>();

    // The directory iterator remembers listed folders for file-id lookups; that table is not the
    // catalog's, so it is emptied before both readings.
    auto& registry = platform::FileIdRegistry::shared();
    registry.clear();
    const std::int64_t before = heapBytes.load();
    const auto cataloguingStart = std::chrono::steady_clock::now();
    engine->catalogsAccessQueue.sync([&] {
        for (const std::string& folder : folders)
            engine->addFolderItemToCatalog(folder, trawler::ContentSource::search);
    });
    const double cataloguingMilliseconds = std::chrono::duration<double, std::milli>(
        std::chrono::steady_clock::now() - cataloguingStart)
                                               .count();
    registry.clear();
    const std::int64_t after = heapBytes.load();
    std::size_t catalogued = 0;
    std::int64_t estimate = 0;
    engine->catalogsAccessQueue.sync([&] {
        for (const auto& set : engine->contentSets())
            catalogued += set.fsAttrs.size() + set.fileSystemItems.size();
        estimate = engine->contentSize();
    });

    const std::string word = wordNearShare(plan, 0.01, ShareCandidates::words, 1);
    query = std::make_shared<trawler::QueryContainer>();
    query->querySearchArguments.word = QString::fromStdString(word);
    query->searchWordStrings = { QString::fromStdString(word) };

    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double perEntry
        = catalogued ? static_cast<double>(after - before) / static_cast<double>(catalogued) : 0;
    std::printf("\ndisk catalog of %zu folders, %zu entries (tree of %llu entries)\n",
        folders.size(), catalogued, static_cast<unsigned long long>(plan.entryCount()));
    std::printf("  listed into the catalog in %.0f ms (warm cache)\n", cataloguingMilliseconds);
    std::printf("  heap per catalogued entry:  %6.1f bytes   (target: at most 80)\n", perEntry);
    std::printf("  size estimate per entry:    %6.1f bytes\n",
        catalogued ? static_cast<double>(estimate) / static_cast<double>(catalogued) : 0.0);
    std::printf("  search for \"%s\": %zu hits in %.2f ms   (target: under 50 ms)\n", word.c_str(),
        hitCount, reporter.milliseconds["BM_CatalogSearch/real_time"]);
    engine.reset();
    return 0;
}
