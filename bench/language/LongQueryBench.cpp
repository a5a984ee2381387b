// A long text pasted into the query field: the parse (tokenizer, recogniser, word filters and
// engine hints), completion and colouring must stay near-linear in the text's length so that a
// paste never stalls the window. Target: a 64 KB paste parses in under 50 ms.
#include "Dragnet/commands/SearchCommands.h"
#include "Dragnet/language/QueryContainer.h"
#include "Dragnet/language/SearchAutoComplete.h"

#include <QCoreApplication>
#include <QFont>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace trawler;

namespace {

constexpr double targetMilliseconds = 50.0;

// Text of about `bytes` bytes made by repeating `phrase`, with `prefix` in front.
QString pasted(const QString& prefix, const QString& phrase, qsizetype bytes)
{
    QString text = prefix;
    while (text.size() < bytes)
        text += phrase;
    text.truncate(bytes);
    return text;
}

// Prose with command words in it, behind a colon: every word is in the command area, and many
// begin a template that does not finish.
QString prose(qsizetype bytes)
{
    return pasted(QStringLiteral("notes: "),
        QStringLiteral("the report from last week was larger than expected and is inside the "
                       "projects folder, modified before the 3rd of may by the team; "),
        bytes);
}

// Complete command phrases, over and over.
QString commands(qsizetype bytes)
{
    return pasted(QStringLiteral("budget: "),
        QStringLiteral("larger than 5 mb modified last week tag red is image "), bytes);
}

// Name words only, no colon.
QString names(qsizetype bytes)
{
    return pasted(
        QString(), QStringLiteral("quarterly report draft -old *.pdf \"final cut\" "), bytes);
}

void BM_ParsePaste(benchmark::State& state, QString (*make)(qsizetype))
{
    registerSearchCommands();
    const QString text = make(state.range(0));
    for (auto _ : state) {
        QueryContainer query(text, std::nullopt);
        benchmark::DoNotOptimize(query);
    }
    state.counters["target ms"] = targetMilliseconds;
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK_CAPTURE(BM_ParsePaste, prose, &prose)
    ->Arg(16 * 1024)
    ->Arg(64 * 1024)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParsePaste, commands, &commands)
    ->Arg(16 * 1024)
    ->Arg(64 * 1024)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParsePaste, names, &names)
    ->Arg(16 * 1024)
    ->Arg(64 * 1024)
    ->Unit(benchmark::kMillisecond);

// What the field does beside the parse on each change: completion and colouring.
void BM_CompleteAndStylePaste(benchmark::State& state, QString (*make)(qsizetype))
{
    registerSearchCommands();
    const QueryContainer query(make(state.range(0)), std::nullopt);
    const QFont font;
    for (auto _ : state) {
        auto offered = SearchAutoComplete::shared().suggestCompletion(query);
        auto styled = query.styleQueryString(font);
        benchmark::DoNotOptimize(offered);
        benchmark::DoNotOptimize(styled);
    }
    state.counters["target ms"] = targetMilliseconds;
}
BENCHMARK_CAPTURE(BM_CompleteAndStylePaste, prose, &prose)
    ->Arg(64 * 1024)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompleteAndStylePaste, commands, &commands)
    ->Arg(64 * 1024)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Target: a 64 KB paste parses in under %.0f ms (and completes and colours in "
                "as little).\n",
        targetMilliseconds);
    return 0;
}
