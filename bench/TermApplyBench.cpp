/*
 * Times TermStore::apply on about 2,000 characters of dictated text, once in Persian (fa-IR) and
 * once in English (en-US). Each case repeats one realistic sentence to a fixed length and calls
 * apply in a loop while Google Benchmark counts iterations. Each case runs five times, and only
 * the aggregates are reported. main points XDG_CONFIG_HOME at a temporary folder before the
 * QCoreApplication exists, so any configuration read or written under that variable lands in a
 * throwaway folder.
 */
#include "text/TermStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace velnora;

namespace {

// About 2,000 characters of dictated text, built from a realistic sentence.
QString transcript(const QString& sentence)
{
    QString text;
    // Appends whole sentences until the text reaches 2,000 characters, then cuts it to exactly
    // that. A 150-character sentence gives 14 copies (2,100 characters), cut to 2,000.
    while (text.size() < 2000)
        text += sentence;
    return text.left(2000);
}

void applyBenchmark(benchmark::State& state, const QString& text, const QString& language)
{
    // The store is built once, outside the timed loop, so only apply is measured.
    TermStore store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.apply(text, language));
    // QString holds UTF-16, so each character counts as 2 bytes: 2,000 characters make 4,000 bytes
    // per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

void persian(benchmark::State& state)
{
    applyBenchmark(state,
                   transcript(QStringLiteral("لطفا کامیت ها را روی برنچ اصلی پوش کن و بعد از بیست و پنج دقیقه پول ریکوئست "
                                             "را در گیت هاب باز کن، دیتابیس و کش سرور را هم چک کن. ")),
                   QStringLiteral("fa-IR"));
}

void english(benchmark::State& state)
{
    applyBenchmark(state,
                   transcript(QStringLiteral("Please push the commits to the main branch and open a pull request on "
                                             "GitHub in 25 minutes, then check the database and the server cache. ")),
                   QStringLiteral("en-US"));
}

} // namespace

BENCHMARK(persian)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(english)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // The last argument 1 overwrites any XDG_CONFIG_HOME the shell already set.
    setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
