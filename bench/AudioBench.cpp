/*
 * Benchmarks two audio paths: converting and FLAC-encoding a synthetic minute of 48 kHz stereo
 * float, and how long AudioRecorder::stop takes after a one-second take on a test PulseAudio
 * server. The input is built once, outside the timed loop. Each iteration sends it through a fresh
 * SampleConverter in 4096-frame chunks into a new FlacWriter, then drains the converter and closes
 * the writer. The second benchmark times only stop(), using manual timing.
 */
#include "PulseServer.h"

#include "core/audio/AudioRecorder.h"
#include "core/audio/FlacWriter.h"
#include "core/audio/SampleConverter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>

using namespace velnora;

namespace {

// A minute of 48 kHz stereo float with speech-like content: a wandering voiced tone with
// harmonics, and some noise, different on each channel.
std::vector<float> minuteOfInput()
{
    constexpr double rate = 48000;
    std::vector<float> samples(std::size_t(60 * rate) * 2);
    std::uint32_t seed = 1;
    double phase = 0;
    for (std::size_t i = 0; i < samples.size() / 2; ++i) {
        const double t = double(i) / rate;
        // The phase is accumulated step by step because the frequency keeps moving: 140 Hz swings
        // by up to 40 Hz three times a second, so it spans 100 to 180 Hz. Taking the sine of a
        // changing frequency times t would make the waveform jump.
        phase += 2 * std::numbers::pi * (140 + 40 * std::sin(2 * std::numbers::pi * 3 * t)) / rate;
        const double voice = 0.3 * std::sin(phase) + 0.1 * std::sin(2 * phase) + 0.05 * std::sin(3 * phase);
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the generator are scaled to [0, 1), centred, and scaled again to
        // noise within ±0.01. The voice never exceeds 0.45, so no sample reaches 1.
        const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.02;
        samples[2 * i] = float(voice + noise);
        samples[2 * i + 1] = float(0.8 * voice - noise);
    }
    return samples;
}

void convertAndEncodeMinute(benchmark::State& state)
{
    const std::vector<float> input = minuteOfInput();
    QTemporaryDir dir;
    std::vector<std::int16_t> output;
    for (auto _ : state) {
        auto converter = SampleConverter::create({48000, 2});
        QString error;
        const QString path = dir.filePath(QStringLiteral("take.flac"));
        QFile::remove(path);
        auto writer = FlacWriter::create(path, error);
        // The minute holds 2,880,000 frames: 703 full chunks of 4096 and a last chunk of 512.
        // Offsets are doubled because left and right samples are interleaved.
        for (std::size_t first = 0; first < input.size() / 2; first += 4096) {
            output.clear();
            converter->convert(input.data() + first * 2, std::min<std::size_t>(4096, input.size() / 2 - first), output);
            writer->append(output.data(), output.size());
        }
        output.clear();
        converter->drain(output);
        writer->append(output.data(), output.size());
        writer->close();
        benchmark::DoNotOptimize(writer->sampleCount());
    }
}
BENCHMARK(convertAndEncodeMinute)->Unit(benchmark::kMillisecond);

// From stop() being called to the finished file in hand, after a one-second take on a real server.
void stopAfterOneSecond(benchmark::State& state)
{
    test::PulseServer server;
    if (!server.error().isEmpty() || !server.play(test::PulseServer::jfkRecording())) {
        state.SkipWithError("no test sound server");
        return;
    }
    QTemporaryDir dir;
    AudioRecorder recorder;
    recorder.setDirectory(dir.path());
    for (auto _ : state) {
        if (recorder.start()) {
            state.SkipWithError("recorder did not start");
            return;
        }
        QThread::msleep(1000);
        const auto begin = std::chrono::steady_clock::now();
        const auto result = recorder.stop();
        const auto end = std::chrono::steady_clock::now();
        // Only stop() counts toward the reported time, because the benchmark is registered with
        // manual timing. Start and the one-second sleep are left out.
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        QFile::remove(std::get<QString>(result));
    }
}
BENCHMARK(stopAfterOneSecond)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
