// The string helpers on found paths: ASCII paths (the common case) against accented ones.
// Target: the ASCII forms within a few times of a plain byte comparison, and no allocation.
#include "Toolbelt/StringExtensions.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// Makes 1000 paths; i = 25 gives "/Volumes/Backup/Photos/2001/summer cafe 25.jpeg". In UTF-8 both
// middle parts take 13 bytes, 13 ASCII characters against 10 with three two-byte letters, so the
// two kinds differ in content and not in byte length.
std::vector<std::string> paths(bool accented)
{
    std::vector<std::string> made;
    for (int i = 0; i < 1000; ++i) {
        made.push_back("/Volumes/Backup/Photos/" + std::to_string(2000 + i % 24)
            + (accented ? "/\u00e9t\u00e9 caf\u00e9 " : "/summer cafe ") + std::to_string(i)
            + ".jpeg");
    }
    return made;
}

// The plain comparison the helpers are measured against; it runs on the ASCII paths only.
void BM_ByteCompareFloor(benchmark::State& state)
{
    const auto all = paths(false);
    for (auto _ : state) {
        for (const auto& path : all)
            benchmark::DoNotOptimize(std::string_view(path).starts_with("/Volumes/"));
    }
    // Counts paths and not passes over the list, so the rates of all the benchmarks compare
    // directly.
    state.SetItemsProcessed(state.iterations() * std::int64_t(all.size()));
}

// Every path has the prefix, so the case where nothing is dropped is not measured.
void BM_DropPrefix(benchmark::State& state)
{
    const auto all = paths(state.range(0) != 0);
    for (auto _ : state) {
        for (const auto& path : all)
            benchmark::DoNotOptimize(toolbelt::dropPrefix(path, "/Volumes/"));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(all.size()));
}

void BM_DropSuffix(benchmark::State& state)
{
    const auto all = paths(state.range(0) != 0);
    for (auto _ : state) {
        for (const auto& path : all)
            benchmark::DoNotOptimize(toolbelt::dropSuffix(path, ".jpeg"));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(all.size()));
}

void BM_CharacterCount(benchmark::State& state)
{
    const auto all = paths(state.range(0) != 0);
    for (auto _ : state) {
        for (const auto& path : all)
            benchmark::DoNotOptimize(toolbelt::characterCount(path));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(all.size()));
}

} // namespace

BENCHMARK(BM_ByteCompareFloor);
// Argument 0 runs on the ASCII paths, 1 on the accented ones.
BENCHMARK(BM_DropPrefix)->Arg(0)->Arg(1);
BENCHMARK(BM_DropSuffix)->Arg(0)->Arg(1);
BENCHMARK(BM_CharacterCount)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
