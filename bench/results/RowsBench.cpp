// Making result rows: a batch of found items becomes rows (names, sizes, relevance, marks, kinds
// and icons from warm caches, sort keys) on one thread, as on the search manager's result queue.
#include "Dragnet/core/PreferencesKeys.h"
#include "Dragnet/results/UINode.h"
#include "Dragnet/results/UINodeIconCache.h"
#include "Platform/Services.h"
#include "Platform/foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace trawler;

namespace {

// Must stay a multiple of batchSize: `batches` cuts slices of exactly batchSize rows, and a
// shorter last slice would run past the end of the list.
constexpr int totalRows = 100'000;
constexpr int batchSize = 10'000;
constexpr double target = 500'000; // rows per second

// The row number n decides everything that varies in a result, so repeated runs measure the same
// data. For n = 12345 the path is /home/someone/Projects/project2/module23/IMG_12345.h (12345 /
// 5000 = 2, 123 % 50 = 23, stem 3, extension 1) and the size is 97,760,055 % 50,000,000 =
// 47,760,055.
std::vector<SearchResult> makeResults()
{
    static constexpr std::array<const char*, 8> extensions { ".cpp", ".h", ".txt", ".pdf", ".jpg",
        ".md", "", ".tar.gz" };
    static constexpr std::array<const char*, 6> stems { "report", "Annual Report ", "notes_",
        "IMG_", "source file ", "Budget-2024 draft " };
    std::vector<SearchResult> results;
    results.reserve(totalRows);
    for (int n = 0; n < totalRows; ++n) {
        SearchResult result;
        result.diskKey = "Data 976762584 ext4 725846400";
        result.path = "/home/someone/Projects/project" + std::to_string(n / 5000) + "/module"
            + std::to_string(n / 100 % 50) + "/" + stems[n % stems.size()] + std::to_string(n)
            + extensions[n % extensions.size()];
        // One row in 40 is a folder, 2,500 in total, with a path ending in a slash. As 40 is a
        // multiple of 8, folders take extension 0, so the first is named "report0.cpp/".
        if (n % 40 == 0)
            result.path += "/";
        result.isDirectory = n % 40 == 0;
        result.size = static_cast<std::uint64_t>(n) * 7919 % 50'000'000;
        result.modDate = 1'700'000'000 + n;
        result.creationDate = 1'600'000'000 + n;
        results.push_back(std::move(result));
    }
    return results;
}

std::vector<std::vector<SearchResult>> batches()
{
    const std::vector<SearchResult> all = makeResults();
    std::vector<std::vector<SearchResult>> made;
    for (std::size_t start = 0; start < all.size(); start += batchSize)
        made.emplace_back(all.begin() + long(start), all.begin() + long(start + batchSize));
    return made;
}

// The machine may be shared: the figure per second of this thread's processor time as well.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Leaving case aside, two of the six stems hold a search word ("report" one, "Annual Report "
// both), so about a third of the names have something to match.
const QStringList searchWords { QStringLiteral("report"), QStringLiteral("annual") };

// Icons are stored before the first pass over the rows. One batch is enough for that pass: stems
// and extensions repeat together after 24 rows and folders after 40, far fewer than its 10,000.
void warmCaches(const std::vector<std::vector<SearchResult>>& all)
{
    const QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    for (const char* ext : { "cpp", "h", "txt", "pdf", "jpg", "md", "gz" })
        UINodeIconCache::shared().saveIconToCacheForExtension(icon, ext);
    // Kinds and package tests of every extension are cached by a first pass.
    uinodes(all.front(), searchWords);
}

// Takes its own times in each of the five iterations and reports the best, so a passing
// disturbance on the machine does not lower the figure.
void BM_MakeRows(benchmark::State& state)
{
    const auto all = batches();
    warmCaches(all);
    double bestRate = 0;
    double bestCpuRate = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuSeconds();
        std::size_t made = 0;
        // The rows live on in the lists; freeing them is not part of making them.
        std::vector<std::vector<std::shared_ptr<UINode>>> kept;
        // Done before the wall clock starts, so the outer list does not reallocate within the
        // measured span.
        kept.reserve(all.size());
        const auto start = std::chrono::steady_clock::now();
        for (const auto& batch : all) {
            kept.push_back(uinodes(batch, searchWords));
            made += kept.back().size();
        }
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        kept.clear();
        state.ResumeTiming();
        bestRate = std::max(bestRate, double(made) / seconds);
        bestCpuRate = std::max(bestCpuRate, double(made) / (threadCpuSeconds() - cpuStart));
    }
    state.counters["rows_per_s"] = bestRate;
    // The target is printed for comparison; missing it fails nothing. At exactly 500,000 rows/s a
    // batch would show as 1000 * 10,000 / 500,000 = 20 ms.
    std::printf("make rows: %.0f rows/s (target >= %.0f), a batch of %d rows in %.1f ms; "
                "%.0f rows per second of processor time\n",
        bestRate, target, batchSize, 1000.0 * batchSize / bestRate, bestCpuRate);
}
BENCHMARK(BM_MakeRows)->Iterations(5)->Unit(benchmark::kMillisecond);

// Sorts the 100,000 rows as one list; making them stays outside the timed loop. Stems change from
// row to row, so the input is not already in name order.
void BM_SortRowsByName(benchmark::State& state)
{
    const auto all = batches();
    warmCaches(all);
    std::vector<std::shared_ptr<UINode>> rows;
    for (const auto& batch : all) {
        auto made = uinodes(batch, searchWords);
        rows.insert(rows.end(), made.begin(), made.end());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(UINode::sortNodes(rows, Column::name, false));
}
BENCHMARK(BM_SortRowsByName)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Both variables must be set before the application object exists, since Qt chooses its
    // platform plugin while constructing it. The offscreen plugin needs no display.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // A fixed locale keeps locale-dependent text, and the cost of making it, from varying with the
    // machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::UserDefaults::standard()->setBool(true, PreferencesKeys::HighlightFoundWords);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
