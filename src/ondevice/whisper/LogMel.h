#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace velnora::whisper {

// Constants of the Whisper front end.
inline constexpr int kSampleRate = 16000;
inline constexpr int kFftSize = 400;
inline constexpr int kHopLength = 160;
inline constexpr int kFftBins = kFftSize / 2 + 1; // 201
inline constexpr int kWindowSamples = 30 * kSampleRate; // 480000
inline constexpr int kWindowFrames = kWindowSamples / kHopLength; // 3000

// A log-mel spectrogram, mel-bin major: value(bin, frame) = data[bin * frames + frame].
struct LogMel {
    int mels = 0;
    int frames = 0;
    std::vector<float> data;

    float at(int bin, int frame) const { return data[size_t(bin) * size_t(frames) + size_t(frame)]; }
};

// Slaney-scale, Slaney-normalised triangular filters over the 201 FFT bins of a 16 kHz signal
// (librosa's formula, fmin 0, fmax 8 kHz); row-major mels × 201.
std::vector<float> melFilterbank(int mels);

// The 400-point DFT of a real frame: writes the 201 non-negative-frequency bins' power |X_k|².
void powerSpectrum400(const double* frame, double* power);

// Log-mel spectrogram exactly as the reference Whisper front end: reflect-padded STFT
// (n_fft 400, hop 160, periodic Hann), last frame dropped, mel projection, log10 with a
// 1e-10 floor, clamped to the maximum − 8, then (x + 4) / 4. `paddingSamples` zeros are
// appended to the audio first (the transcription loop appends 30 s, as Whisper does).
// Yields samples.size() / 160 frames (+ padding / 160).
LogMel logMelSpectrogram(std::span<const float> samples, int mels, size_t paddingSamples = 0);

// Frames [start, start + count) of `mel`, zero-padded or trimmed to `frames` columns.
LogMel sliceFrames(const LogMel& mel, int start, int count, int frames = kWindowFrames);

} // namespace velnora::whisper
