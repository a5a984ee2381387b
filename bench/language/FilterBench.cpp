// The per-item filter that every reported result goes through.
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/SearchResult.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace trawler;

namespace {

// Measures how many paths one thread can push through searchResultPassesQueryFiltering, first
// under the benchmark library and then in a hand-timed loop in main. Both build the same paths and
// the same query before the clock starts, so neither the making of paths nor the parsing counts.
// The closing summary comes from the second loop alone and takes nothing from the library's
// figures.
constexpr size_t pathCount = 100'000;

// Paths shaped like a home folder: a few levels, mostly ASCII names, some non-ASCII, with every
// tenth name holding the search words.
std::vector<SearchResult> makePaths()
{
    const char* const folders[] = { "/home/user/Documents/projects/", "/home/user/Pictures/2023/",
        "/home/user/src/trawler/Dragnet/language/", "/home/user/Musik/Für Elise/",
        "/home/user/Downloads/" };
    std::vector<SearchResult> results;
    results.reserve(pathCount);
    // A multiple of 10 is also a multiple of 5, so all 10,000 names with the search words land in
    // the first folder: i = 70 gives "/home/user/Documents/projects/Quarterly Report 70
    // Übersicht.txt".
    for (size_t i = 0; i < pathCount; ++i) {
        SearchResult result;
        result.path = std::string(folders[i % 5]) + (i % 10 == 0 ? "Quarterly Report " : "file ")
            + std::to_string(i) + (i % 7 == 0 ? " Übersicht.txt" : ".txt");
        results.push_back(std::move(result));
    }
    return results;
}

QueryContainer makeQuery()
{
    QueryContainer query(QStringLiteral("report quarterly"), std::nullopt);
    query.ignoreList = IgnoreItems({ "/ModuleCache/", "/.git/", "/node_modules/" }, { "tmp", "o" });
    return query;
}

void BM_SearchResultPassesQueryFiltering(benchmark::State& state)
{
    const std::vector<SearchResult> results = makePaths();
    const QueryContainer query = makeQuery();
    size_t passed = 0;
    for (auto _ : state) {
        for (const SearchResult& result : results)
            passed += query.searchResultPassesQueryFiltering(result) ? 1 : 0;
    }
    benchmark::DoNotOptimize(passed);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(results.size()));
    // The library multiplies this by the iterations and divides by the measured time: 100,000
    // paths at 50 ms a pass show as 2,000,000 per second.
    state.counters["paths_per_second"]
        = benchmark::Counter(double(results.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SearchResultPassesQueryFiltering)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figure the search manager cares about: how many reported paths one thread filters
    // per second (best of five passes).
    const std::vector<SearchResult> results = makePaths();
    const QueryContainer query = makeQuery();
    double best = 0;
    size_t passed = 0;
    for (int pass = 0; pass < 5; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const SearchResult& result : results)
            passed += query.searchResultPassesQueryFiltering(result) ? 1 : 0;
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Other load on the machine can only slow a pass down, so the fastest one is kept.
        best = std::max(best, double(results.size()) / seconds);
    }
    // The count adds up over all passes, so the divisor must change with the loop's bound.
    std::printf("searchResultPassesQueryFiltering: %.0f paths per second over %zu paths (%zu "
                "passed per pass)\n",
        best, results.size(), passed / 5);
    return 0;
}
