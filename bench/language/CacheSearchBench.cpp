// A results-cache search for one name word over a table of a million rows: the selection by the
// word, the path and volume filters, the conversion into found items and the queued raise of
// the use counts. Target: under 300 ms.
#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/ResultsSQLCache.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Platform/dispatch/SerialQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

using namespace trawler;

namespace {

constexpr int totalRows = 1'000'000;
constexpr double targetMilliseconds = 300.0;

class WaitingDelegate final : public SearchDataSourceDelegate {
public:
    bool shouldStop() const override { return false; }
    void searchResults(
        std::vector<SearchResult> results, const std::shared_ptr<SearchDataSource>&) override
    {
        found = results.size();
    }
    void searchDataSourceFinishedSearch(
        const std::shared_ptr<SearchDataSource>&, const QueryContainerPtr&) override
    {
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }
    void searchErrorOccured(std::int32_t, const std::string&) override { }
    void searchInvalidQuery() override { }
    void wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished; });
    }

    std::size_t found = 0;

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
};

void fill(const std::shared_ptr<ResultsSQLCache>& cache, const std::string& diskKey)
{
    ResultsSQLCache::readWriteCacheQueue().sync([&] {
        auto db = cache->openInMemory();
        (void)db->query("delete from pathItems");
    });
    std::vector<SearchResult> batch;
    for (int n = 0; n < totalRows; ++n) {
        SearchResult result;
        result.diskKey = diskKey;
        // One row in a hundred holds the word "invoice".
        result.path = "/home/someone/Projects/project" + std::to_string(n / 5000) + "/module"
            + std::to_string(n / 100 % 50) + (n % 100 == 0 ? "/Invoice_" : "/source_file_")
            + std::to_string(n) + ".txt";
        result.isDirectory = false;
        result.size = std::uint64_t(n) * 37 % 100000;
        result.modDate = 1'700'000'000 + n;
        result.creationDate = 1'600'000'000 + n;
        batch.push_back(std::move(result));
        if (batch.size() == 10'000) {
            cache->add(std::move(batch));
            batch.clear();
        }
    }
    ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
}

void BM_CacheSearchForAWord(benchmark::State& state)
{
    auto cache = ResultsSQLCache::make([](const std::string&) {});
    const std::string home = QDir::tempPath().toStdString();
    fill(cache, FSUtilities::keyForDisk(home));
    const auto query = std::make_shared<const QueryContainer>(
        QStringLiteral("invoice"), SearchLocation(SearchLocationType::home(), { home }));
    // The first search after a million inserts pays for growing the heap; a session's searches
    // do not, so one untimed search comes first.
    {
        auto warmUp = std::make_shared<WaitingDelegate>();
        cache->search(query, warmUp);
        warmUp->wait();
        ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
    }
    std::size_t found = 0;
    for (auto _ : state) {
        auto delegate = std::make_shared<WaitingDelegate>();
        const auto start = std::chrono::steady_clock::now();
        cache->search(query, delegate);
        delegate->wait();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        found = delegate->found;
        // The raise of the use counts runs after the search; keep it out of the next one.
        ResultsSQLCache::readWriteCacheQueue().waitUntilIdle();
    }
    state.counters["rows"] = totalRows;
    state.counters["found"] = double(found);
    state.counters["target ms"] = targetMilliseconds;
}
BENCHMARK(BM_CacheSearchForAWord)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "Target: a word over %d cached rows in under %.0f ms.\n", totalRows, targetMilliseconds);
    return 0;
}
