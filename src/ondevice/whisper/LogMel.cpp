#include "ondevice/whisper/LogMel.h"

#include "ondevice/whisper/Kernels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>

namespace velnora::whisper {

namespace {

// Slaney's mel scale: linear below 1 kHz, logarithmic above.
constexpr double kMinLogHz = 1000.0;
constexpr double kLinearStep = 200.0 / 3.0;
constexpr double kMinLogMel = kMinLogHz / kLinearStep;
const double kLogStep = std::log(6.4) / 27.0;

double hzToMel(double hz)
{
    if (hz >= kMinLogHz)
        return kMinLogMel + std::log(hz / kMinLogHz) / kLogStep;
    return hz / kLinearStep;
}

double melToHz(double mel)
{
    if (mel >= kMinLogMel)
        return kMinLogHz * std::exp(kLogStep * (mel - kMinLogMel));
    return kLinearStep * mel;
}

using Complex = std::complex<double>;

// Without the C99 rules for infinities that std::complex's operator* follows (a library call per
// product): these inputs are finite.
Complex multiply(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// A 400-point real FFT: a mixed-radix Cooley-Tukey FFT of the 200 complex points that pair the
// even and odd samples (200 = 2·2·2·5·5), with precomputed twiddles.
struct Fft400 {
    static constexpr int N = kFftSize;
    static constexpr int M = N / 2;
    static constexpr std::array<int, 5> factors{2, 2, 2, 5, 5};
    std::array<Complex, N> twiddle; // exp(-2πi k / N)
    std::array<double, N> window; // periodic Hann

    Fft400()
    {
        for (int k = 0; k < N; ++k) {
            const double angle = -2.0 * std::numbers::pi * k / N;
            twiddle[k] = Complex(std::cos(angle), std::sin(angle));
            window[k] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / N);
        }
    }

    // Transforms the n inputs in[0], in[stride], … into out[0..n); twiddleStride·n = N.
    void transform(const Complex* in, size_t stride, Complex* out, int n, const int* factor, int twiddleStride) const
    {
        if (n == 1) {
            out[0] = in[0];
            return;
        }
        const int p = *factor;
        const int m = n / p;
        for (int q = 0; q < p; ++q)
            transform(in + q * stride, stride * p, out + q * m, m, factor + 1, twiddleStride * p);
        // Butterfly: X[k + s·m] = Σ_q W_n^{q·(k + s·m)} · Y_q[k]; for a fixed k the inputs
        // {q·m + k} and outputs {s·m + k} are the same slots, so it runs in place.
        // q·k·twiddleStride < p·m·twiddleStride = N; W_n^{q·s·m} is a p-th root of unity.
        const int rootStride = m * twiddleStride;
        std::array<Complex, 5> y;
        for (int k = 0; k < m; ++k) {
            for (int q = 0; q < p; ++q)
                y[q] = multiply(out[q * m + k], twiddle[size_t(q * k * twiddleStride)]);
            for (int s = 0; s < p; ++s) {
                Complex sum = y[0];
                for (int q = 1; q < p; ++q)
                    sum += multiply(y[q], twiddle[size_t((q * s % p) * rootStride)]);
                out[s * m + k] = sum;
            }
        }
    }
};

const Fft400& fft()
{
    static const Fft400 instance;
    return instance;
}

// Sample i of the audio after `padding` zeros are appended and 200 samples are mirrored on
// each side (numpy's "reflect", repeated for signals shorter than the pad).
struct PaddedSignal {
    std::span<const float> samples;
    size_t padding;

    float raw(long long i) const { return i < (long long)samples.size() ? samples[size_t(i)] : 0.0f; }

    float operator()(long long i, long long length) const
    {
        if (length == 1)
            return raw(0);
        const long long period = 2 * (length - 1);
        long long j = i % period;
        if (j < 0)
            j += period;
        if (j >= length)
            j = period - j;
        return raw(j);
    }
};

} // namespace

std::vector<float> melFilterbank(int mels)
{
    const double fmax = kSampleRate / 2.0;
    std::vector<double> points(size_t(mels) + 2);
    const double melMax = hzToMel(fmax);
    for (int i = 0; i < mels + 2; ++i)
        points[i] = melToHz(melMax * i / double(mels + 1));

    std::vector<float> weights(size_t(mels) * kFftBins, 0.0f);
    for (int m = 0; m < mels; ++m) {
        const double lowerWidth = points[m + 1] - points[m];
        const double upperWidth = points[m + 2] - points[m + 1];
        const double norm = 2.0 / (points[m + 2] - points[m]);
        for (int k = 0; k < kFftBins; ++k) {
            const double hz = double(k) * kSampleRate / kFftSize;
            const double lower = (hz - points[m]) / lowerWidth;
            const double upper = (points[m + 2] - hz) / upperWidth;
            weights[size_t(m) * kFftBins + k] = float(std::max(0.0, std::min(lower, upper)) * norm);
        }
    }
    return weights;
}

void powerSpectrum400(const double* frame, double* power)
{
    const Fft400& f = fft();
    constexpr int M = Fft400::M;
    std::array<Complex, M> in;
    std::array<Complex, M> z;
    for (int n = 0; n < M; ++n)
        in[n] = Complex(frame[2 * n], frame[2 * n + 1]);
    f.transform(in.data(), 1, z.data(), M, Fft400::factors.data(), 2);
    // X[k] = E[k] + W_N^k·O[k], the spectra of the even and odd samples taken apart from Z:
    // E = (Z[k] + conj Z[M−k]) / 2, O = (Z[k] − conj Z[M−k]) / 2i.
    for (int k = 0; k <= M; ++k) {
        const Complex a = z[size_t(k % M)];
        const Complex b = std::conj(z[size_t((M - k) % M)]);
        const Complex even = (a + b) * 0.5;
        const Complex difference = a - b;
        const Complex odd(0.5 * difference.imag(), -0.5 * difference.real());
        power[k] = std::norm(even + multiply(f.twiddle[size_t(k)], odd));
    }
}

LogMel logMelSpectrogram(std::span<const float> samples, int mels, size_t paddingSamples)
{
    LogMel result;
    result.mels = mels;
    const long long length = (long long)(samples.size() + paddingSamples);
    const long long frames = length / kHopLength; // the STFT's 1 + length/hop frames, last dropped
    result.frames = int(frames);
    result.data.assign(size_t(mels) * size_t(frames), 0.0f);
    if (frames == 0)
        return result;

    // Power spectra, frame major (frames × 201), computed in double then stored as float. A frame
    // of silence (most of the padding a short take gets) has none, exactly.
    const Fft400& f = fft();
    std::vector<float> power(size_t(frames) * kFftBins, 0.0f);
    std::vector<uint8_t> silent(size_t(frames), 1);
    const PaddedSignal signal{samples, paddingSamples};
    const long long half = kFftSize / 2;
    parallelFor(frames, [&](int64_t begin, int64_t end) {
        std::array<double, kFftSize> frame;
        std::array<double, kFftBins> bins;
        for (int64_t t = begin; t < end; ++t) {
            const long long start = t * kHopLength - half;
            if (start >= (long long)samples.size() && start + kFftSize <= length)
                continue; // wholly in the appended zeros
            const bool inside = start >= 0 && start + kFftSize <= (long long)samples.size();
            bool quiet = true;
            for (int i = 0; i < kFftSize; ++i) {
                const float x = inside ? samples[size_t(start + i)] : signal(start + i, length);
                quiet = quiet && x == 0.0f;
                frame[i] = double(x) * f.window[i];
            }
            if (quiet)
                continue;
            silent[size_t(t)] = 0;
            powerSpectrum400(frame.data(), bins.data());
            for (int k = 0; k < kFftBins; ++k)
                power[size_t(t) * kFftBins + k] = float(bins[k]);
        }
    });

    // mel (mels × frames) = filters (mels × 201) · powerᵀ (201 × frames), then its log; a silent
    // frame's column is the log of the floor throughout.
    const std::vector<float> filters = melFilterbank(mels);
    const float silence = std::log10(1e-10f);
    std::atomic<float> maximum = -std::numeric_limits<float>::infinity();
    parallelFor(frames, [&](int64_t begin, int64_t end) {
        float largest = -std::numeric_limits<float>::infinity();
        for (int64_t t = begin; t < end; ++t)
            for (int m = 0; m < mels; ++m) {
                const float v = silent[size_t(t)]
                    ? silence
                    : std::log10(std::max(dot(filters.data() + size_t(m) * kFftBins, power.data() + size_t(t) * kFftBins, kFftBins), 1e-10f));
                result.data[size_t(m) * size_t(frames) + size_t(t)] = v;
                largest = std::max(largest, v);
            }
        float seen = maximum.load();
        while (largest > seen && !maximum.compare_exchange_weak(seen, largest)) {
        }
    });

    const float floor = maximum.load() - 8.0f;
    for (float& v : result.data)
        v = (std::max(v, floor) + 4.0f) / 4.0f;
    return result;
}

LogMel sliceFrames(const LogMel& mel, int start, int count, int frames)
{
    LogMel result;
    result.mels = mel.mels;
    result.frames = frames;
    result.data.assign(size_t(mel.mels) * size_t(frames), 0.0f);
    const int available = std::clamp(std::min(count, mel.frames - start), 0, frames);
    for (int b = 0; b < mel.mels; ++b)
        std::copy_n(mel.data.begin() + ptrdiff_t(size_t(b) * mel.frames + start), available,
            result.data.begin() + ptrdiff_t(size_t(b) * frames));
    return result;
}

} // namespace velnora::whisper
