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

std::string treeRoot()
{
    if (const char* chosen = std::getenv("TRAWLER_BENCH_TREE"))
        return chosen;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/trawler-bench-diskcatalog-"
        + std::to_string(entryCount);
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

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The ASCII vocabulary word whose share of names is nearest to 1%.
std::string wordNearOnePercent(const treegen::TreePlan& plan)
{
    const auto& words = treegen::TreePlan::vocabulary();
    std::vector<std::size_t> hits(words.size());
    std::size_t sampled = 0;
    plan.forEachEntry([&](const treegen::PlannedEntry& entry) {
        ++sampled;
        const std::string name = lowered(entry.name);
        for (std::size_t i = 0; i < words.size(); ++i)
            hits[i] += name.find(words[i]) != std::string::npos;
    });
    std::size_t best = 0;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (static_cast<unsigned char>(words[i][0]) >= 0x80)
            continue;
        const double distance
            = std::abs(static_cast<double>(hits[i]) / static_cast<double>(sampled) - 0.01);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return words[best];
}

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
    const std::string root = treeRoot();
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
        for (const auto& set : engine->contentSets)
            catalogued += set.fsAttrs.size() + set.fileSystemItems.size();
        estimate = engine->contentSize();
    });

    const std::string word = wordNearOnePercent(plan);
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
