// The results cache under the load of a long run: one million found items added in batches of a
// thousand, as the search manager hands them over, and the purge of a table of a million rows.
#include "Dragnet/store/ResultsSQLCache.h"
#include "Platform/dispatch/SerialQueue.h"

#include <QCoreApplication>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>

using trawler::ResultsSQLCache;
using trawler::SearchResult;

namespace {

// Divided by batchSize to give the number of batches, here 1,000; a remainder would be dropped and
// the rates, which count totalRows, would be too high.
constexpr int totalRows = 1'000'000;
constexpr int batchSize = 1'000;
constexpr double addTarget = 200'000; // rows per second

// Each n gives a path of its own, and an offset of k * totalRows gives round k paths that no
// earlier round used. With offset 0, batch 2 and item 5, n is 2005: project0, module20,
// source_file_2005.cpp, size 2005 * 37 = 74,185. The dates are added as int, so n must stay below
// about 437 million.
std::vector<std::vector<SearchResult>> makeBatches(int offset)
{
    std::vector<std::vector<SearchResult>> batches;
    for (int b = 0; b < totalRows / batchSize; ++b) {
        std::vector<SearchResult> batch;
        batch.reserve(batchSize);
        for (int i = 0; i < batchSize; ++i) {
            const int n = offset + b * batchSize + i;
            SearchResult result;
            result.diskKey = "Data 976762584 ext4 725846400";
            result.path = "/home/someone/Projects/project" + std::to_string(n / 5000)
                + "/src/module" + std::to_string(n / 100 % 50) + "/source_file_" + std::to_string(n)
                + ".cpp";
            result.isDirectory = false;
            result.size = static_cast<std::uint64_t>(n) * 37 % 100000;
            result.modDate = 1'700'000'000 + n;
            result.creationDate = 1'600'000'000 + n;
            result.lastAccessDate = 1'710'000'000 + n;
            batch.push_back(std::move(result));
        }
        batches.push_back(std::move(batch));
    }
    return batches;
}

// Processor seconds of the whole process: the machine may be shared, so the figures are given
// per second of processor time as well as per second of wall time.
double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs on the cache's own queue, so the deletion takes its turn with the cache work queued there,
// and `sync` returns once it is done. The last search results are replaced with an empty list too,
// so that a round does not start with those of the one before.
void emptyTable(const std::shared_ptr<ResultsSQLCache>& cache)
{
    ResultsSQLCache::readWriteCacheQueue().sync([&] {
        auto db = cache->openInMemory();
        (void)db->query("delete from pathItems");
        cache->replaceLastSearchResults({});
    });
}

// Emptying the table and building the batches happen while timing is paused. The batches are moved
// into the cache, so each round has to build new ones.
void BM_AddMillionResultsInBatches(benchmark::State& state)
{
    auto cache = ResultsSQLCache::make([](const std::string&) {});
    int round = 0;
    double processor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyTable(cache);
        auto batches = makeBatches(round++ * totalRows);
        state.ResumeTiming();
        const double start = processorSeconds();
        for (auto& batch : batches)
            cache->add(std::move(batch));
        // Adding leaves work on the queue; without this wait the clocks would stop before the rows
        // were handled.
        ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
        processor += processorSeconds() - start;
    }
    // Processor time is summed over the rounds, so the row count is multiplied by them as well:
    // one round that used 4 s gives 250,000 rows/cpu-s. The next counter is divided by wall time,
    // because of UseRealTime below.
    state.counters["rows/cpu-s"] = double(totalRows) * double(state.iterations()) / processor;
    state.counters["rows/s"] = benchmark::Counter(
        double(totalRows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["target rows/s"] = addTarget;
}
BENCHMARK(BM_AddMillionResultsInBatches)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_PurgeMillionRowTable(benchmark::State& state)
{
    // Atomic, since the callback may run on another thread than the one reading the count.
    // Declared before the cache, so it outlives the callback that refers to it.
    std::atomic<long> purged { 0 };
    auto cache = ResultsSQLCache::make([&](const std::string&) { ++purged; });
    for (auto _ : state) {
        state.PauseTiming();
        emptyTable(cache);
        for (auto& batch : makeBatches(0))
            cache->add(std::move(batch));
        ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
        // Reset once the queue is idle, so that calls made while the table was being filled are
        // not counted as part of the purge.
        purged = 0;
        state.ResumeTiming();
        const double start = processorSeconds();
        // The wait that follows belongs to the measurement: it takes in purge work that is still
        // on the queue when this call returns.
        cache->purgeExcessRecords();
        ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
        state.counters["cpu-s"] = processorSeconds() - start;
    }
    state.counters["rows purged"] = double(purged.load());
    // Counts the million rows put into the table, however many of them the purge removes.
    state.counters["rows/s read"] = benchmark::Counter(
        double(totalRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PurgeMillionRowTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "Target: adding at least %.0f rows per second in batches of %d.\n", addTarget, batchSize);
    return 0;
}
