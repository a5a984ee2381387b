// The work done on every keystroke in the query field: parsing the typed text into a query (the
// tokenizer, the recogniser over every shipped template, the word filters and the engine hints),
// and the template matching alone. Target: under 1 ms per keystroke.
#include "Dragnet/language/QueryContainer.h"
#include "bench/language/KeystrokeQuery.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace trawler;
using namespace keystrokequery;

namespace {

constexpr double targetMicroseconds = 1000.0;

void BM_ParseQueryPerKeystroke(benchmark::State& state)
{
    plugInStandIns();
    const QueryContainer warm(typed, std::nullopt);
    if (warm.commandsFoundInQuery.size() != 4 || !warm.unusedCommandAreaWords.empty()) {
        state.SkipWithError("the query did not parse into its two commands and two filters");
        return;
    }
    for (auto _ : state) {
        QueryContainer query(typed, std::nullopt);
        benchmark::DoNotOptimize(query);
    }
    state.counters["target us"] = targetMicroseconds;
}
BENCHMARK(BM_ParseQueryPerKeystroke)->Unit(benchmark::kMicrosecond);

void BM_TemplateMatchingAlone(benchmark::State& state)
{
    plugInStandIns();
    std::vector<SentenceComponent> commandWords;
    for (const SentenceComponent& word : SentenceComponent::parseWords(typed)) {
        if (word.hasColon || word.isAfterAColon)
            commandWords.push_back(word);
    }
    const auto parse = QueryContainer::langauge();
    for (auto _ : state) {
        auto result = parse->allMatches(commandWords);
        benchmark::DoNotOptimize(result);
    }
    state.counters["templates"] = double(parse->sentencesWeCanMatchAgainst.size());
    state.counters["target us"] = targetMicroseconds;
}
BENCHMARK(BM_TemplateMatchingAlone)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Target: under %.0f us per keystroke for the %lld-character query \"%s\".\n",
        targetMicroseconds, static_cast<long long>(typed.size()), qPrintable(typed));
    return 0;
}
