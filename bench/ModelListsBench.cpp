/*
 * Benchmarks ModelLists::curate for each provider on listings of 2,000, 20,000 and 200,000 names,
 * and reports a complexity fit so the growth with listing size shows. Each listing is built once,
 * outside the timed loop.
 */
#include "providers/ModelLists.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace velnora;

namespace {

// A listing of `count` names that all pass the provider's filter, one in ten of them twice:
// the most work curation can be given.
QStringList listing(int count, SpeechProvider provider)
{
    QStringList names;
    names.reserve(count);
    // The loop stops on the size rather than on i, because duplicates fill slots. For a count of
    // 12, i runs from 0 to 10: name 0 appears twice, and the size check cuts off the duplicate of
    // name 10.
    for (int i = 0; names.size() < count; ++i) {
        const QString name = provider == SpeechProvider::openAI ? QStringLiteral("gpt-%1-transcribe").arg(i)
                                                                : QStringLiteral("gemini-%1.%2-flash-%3").arg(i % 7).arg(i % 10).arg(i);
        names.append(name);
        if (i % 10 == 0 && names.size() < count)
            names.append(name);
    }
    return names;
}

void curate(benchmark::State& state, SpeechProvider provider)
{
    const QStringList names = listing(int(state.range(0)), provider);
    for (auto _ : state)
        benchmark::DoNotOptimize(ModelLists::curate(names, provider));
    state.SetComplexityN(state.range(0));
}

void openAI(benchmark::State& state) { curate(state, SpeechProvider::openAI); }
void gemini(benchmark::State& state) { curate(state, SpeechProvider::gemini); }

} // namespace

BENCHMARK(openAI)->RangeMultiplier(10)->Range(2000, 200000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(gemini)->RangeMultiplier(10)->Range(2000, 200000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
