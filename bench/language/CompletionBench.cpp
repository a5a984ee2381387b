// The rest of the work on every keystroke: completion and colouring, alone and together with
// parsing. Target: parse, complete and style under 1 ms together.
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/SearchAutoComplete.h"
#include "bench/language/KeystrokeQuery.h"

#include <QCoreApplication>
#include <QFont>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace trawler;
using namespace keystrokequery;

namespace {

// The query of the parsing benchmark beside this one while the user types a further command word.
const QString typedUnfinished
    = QStringLiteral("quarterly reports drafts -old *.pdf: inside projects tag red la");

void BM_SuggestCompletion(benchmark::State& state, const QString& text)
{
    plugInStandIns();
    const QueryContainer query(text, std::nullopt);
    std::optional<AutoCompleteResult> offered;
    for (auto _ : state) {
        offered = SearchAutoComplete::shared().suggestCompletion(query);
        benchmark::DoNotOptimize(offered);
    }
    state.SetLabel(offered ? qPrintable("offers \"" + offered->text + "\"") : "offers nothing");
}
BENCHMARK_CAPTURE(BM_SuggestCompletion, finished, typed)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SuggestCompletion, unfinished, typedUnfinished)->Unit(benchmark::kMicrosecond);

void BM_StyleQueryString(benchmark::State& state)
{
    plugInStandIns();
    const QueryContainer query(typed, std::nullopt);
    const QFont font(QStringLiteral("Sans"), 13);
    for (auto _ : state)
        benchmark::DoNotOptimize(query.styleQueryString(font));
}
BENCHMARK(BM_StyleQueryString)->Unit(benchmark::kMicrosecond);

// Parse, complete and style together, as the query field does on every keystroke.
void BM_KeystrokeParseCompleteStyle(benchmark::State& state, const QString& text)
{
    plugInStandIns();
    const QFont font(QStringLiteral("Sans"), 13);
    for (auto _ : state) {
        const QueryContainer query(text, std::nullopt);
        benchmark::DoNotOptimize(SearchAutoComplete::shared().suggestCompletion(query));
        benchmark::DoNotOptimize(query.styleQueryString(font));
    }
    state.counters["target us"] = 1000;
}
BENCHMARK_CAPTURE(BM_KeystrokeParseCompleteStyle, finished, typed)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_KeystrokeParseCompleteStyle, unfinished, typedUnfinished)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Target: parse, complete and style one keystroke's query together in under 1 ms "
                "(BM_KeystrokeParseCompleteStyle).\n");
    return 0;
}
