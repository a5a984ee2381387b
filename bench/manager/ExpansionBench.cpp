// Folder expansion in the search manager on a chain of folders 8,000 deep, each named "d" as
// the search word is: once with every folder of the chain reported (as a walk reports them, top
// down, in batches), once with only the deepest file reported (every folder is found by
// expansion alone). Target: each under 1 s, and the work linear in the number of new folders.
#include "Dragnet/commands/SearchManager.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/store/SearchDataSourceDelegate.h"
#include "Dragnet/store/SearchManagerDelegate.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace trawler;

namespace {

constexpr int depth = 8000;
constexpr double targetSeconds = 1.0;

// Reports its batches at once, from inside `search`, and then that it has finished.
class ChainSource final : public SearchDataSource {
public:
    std::vector<std::vector<SearchResult>> batches;
    std::string debugDescription() const override { return "Chain"; }
    bool searchNeverEnds() const override { return false; }
    void search(QueryContainerPtr query, std::shared_ptr<SearchDataSourceDelegate> handler) override
    {
        for (auto& batch : batches)
            handler->searchResults(std::move(batch), shared_from_this());
        handler->searchDataSourceFinishedSearch(shared_from_this(), query);
    }
    void searchShouldStop() override { }
};

class CountingDelegate final : public SearchManagerDelegate {
public:
    std::atomic<std::int64_t> delivered { 0 };
    void searchManagerIsBeginingSearches(const QueryContainerPtr&) override { }
    void searchManagerFoundItems(
        std::vector<SearchResult> items, std::int64_t, const QueryContainerPtr&) override
    {
        delivered += static_cast<std::int64_t>(items.size());
    }
    void searchManagerHasFinishedAllSearches(const QueryContainerPtr&) override { }
    void searchErrorOccured(std::int32_t, const std::string&) override { }
    void searchInvalidQuery() override { }
};

// Processor time of the whole process: the figure that a busy machine does not inflate.
double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

SearchResult folder(const std::string& path)
{
    SearchResult result;
    result.path = path;
    result.isDirectory = true;
    return result;
}

void run(const char* name, bool everyFolderReported)
{
    auto source = std::make_shared<ChainSource>();
    std::string path = "/chain";
    std::vector<SearchResult> batch;
    for (int level = 0; level < depth; ++level) {
        path += "/d";
        if (everyFolderReported) {
            batch.push_back(folder(path));
            if (batch.size() == 500)
                source->batches.push_back(std::move(batch)), batch.clear();
        }
    }
    if (!everyFolderReported) {
        SearchResult file;
        file.path = path + "/d.txt";
        file.isDirectory = false;
        batch.push_back(file);
    }
    source->batches.push_back(std::move(batch));

    auto delegate = std::make_shared<CountingDelegate>();
    SearchManager::Configuration configuration;
    configuration.commandBasedDataSources
        = [] { return std::vector<SearchManager::CommandSource>(); };
    configuration.engines
        = [source] { return std::vector<std::shared_ptr<SearchDataSource>> { source }; };
    const auto query = std::make_shared<const QueryContainer>(
        QStringLiteral("d"), SearchLocation(SearchLocationType::singleLocation("/"), { "/" }));

    const double cpuAtStart = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto manager = SearchManager::make(delegate, SystemItems::included, configuration);
    manager->searchFor(query);
    manager->waitUntilReturnQueueIsIdle();
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuAtStart;
    std::printf("%-22s %d folders deep: %6.3f s (%.3f s of processor time), %lld items "
                "delivered   (target: under %.0f s)\n",
        name, depth, seconds, cpu, static_cast<long long>(delegate->delivered.load()),
        targetSeconds);
    manager->stop();
}

} // namespace

// With "every" or "deepest" as argument only that case runs (for a profiler); both otherwise.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "every")
        run("every folder reported", true);
    if (only.empty() || only == "deepest")
        run("only the deepest file", false);
    return 0;
}
