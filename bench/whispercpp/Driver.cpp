// whisper.cpp's side of bench/peer: the same steps as whisper_bench's "window" mode (load,
// encode one 30-s window, then 256 greedy tokens after a four-token prompt) or its "take" mode
// (takes of real speech from their samples to their text, warm, greedy, the end of text
// suppressed so that each writes as many tokens as whisper_bench's) through whisper.h, printing
// the figures in whisper_bench's words.
//
// usage: peer_driver MODEL.bin THREADS [take TAKE5.f32 TAKE15.f32]

#include "whisper.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A log callback that drops every message, so only this driver's figures reach the output.
void quiet(ggml_log_level, const char*, void*) {}

void suppressEndOfText(whisper_context* ctx, whisper_state*, const whisper_token_data*, int, float* logits, void*)
{
    // Setting the end-of-text logit to minus infinity means greedy decoding never picks it, so
    // each take runs to max_tokens.
    logits[whisper_token_eot(ctx)] = -INFINITY;
}

// Reads a file of raw native floats in 4096-value chunks. A file that cannot be opened gives an
// empty vector, which the length check in runTakes then rejects.
std::vector<float> readSamples(const char* path)
{
    std::vector<float> samples;
    if (FILE* file = std::fopen(path, "rb")) {
        float buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, sizeof(float), 4096, file)) > 0)
            samples.insert(samples.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return samples;
}

// As whisper_bench: about 2.5 tokens a second of speech.
int tokensFor(int seconds) { return seconds * 5 / 2; }

int runTakes(whisper_context* ctx, int threads, char** paths)
{
    for (int i = 0; i < 2; ++i) {
        const int length = i == 0 ? 5 : 15;
        const std::vector<float> take = readSamples(paths[i]);
        // A 5-second take must hold exactly 80,000 samples and a 15-second one 240,000.
        if (take.size() != size_t(length) * 16000) {
            std::fprintf(stderr, "%s does not hold %d s of 16 kHz samples\n", paths[i], length);
            return 1;
        }
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.n_threads = threads;
        params.language = "en";
        params.no_timestamps = true;
        // One segment with no timestamps, so the prompt and the output match whisper_bench's take.
        params.single_segment = true;
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.temperature_inc = 0.0f; // no fallback
        params.max_tokens = tokensFor(length);
        params.logits_filter_callback = suppressEndOfText;
        // Only before the first take, one untimed pass warms the model; the 15-second take follows
        // it warm.
        if (length == 5 && whisper_full(ctx, params, take.data(), int(take.size())) != 0) // warm
            return 1;
        // Reset so that the timings read below cover only the timed call.
        whisper_reset_timings(ctx);
        const auto start = Clock::now();
        if (whisper_full(ctx, params, take.data(), int(take.size())) != 0)
            return 1;
        const double total = seconds(start);
        // Averages per call since the reset, allocated for the caller.
        const std::unique_ptr<whisper_timings> timings(whisper_get_timings(ctx));
        const double encode = timings->encode_ms / 1000.0;
        int tokens = 0;
        for (int s = 0; s < whisper_full_n_segments(ctx); ++s)
            for (int t = 0; t < whisper_full_n_tokens(ctx, s); ++t)
                tokens += whisper_full_get_token_id(ctx, s, t) < whisper_token_eot(ctx);
        // Whatever is not encoding is split over the decoded tokens; max(1, …) keeps an empty
        // result from dividing by zero. Example: 1.20 s total, 0.50 s encode, 12 tokens → 58.33 ms
        // per token.
        const double perToken = (total - encode) / std::max(1, tokens) * 1000.0;
        std::printf("(whisper.cpp's own timings: %.2f ms per decoded token, %.2f ms per sampled one)\n", timings->decode_ms,
            timings->sample_ms);
        std::printf("take %d s: %.2f s to text (encode %.2f s, then %.2f ms per token over %d tokens)\n", length, total, encode,
            perToken, tokens);
        // The 5-second take reports its encode time and the 15-second take its per-token figure,
        // under the same labels whisper_bench prints.
        if (length == 5)
            std::printf("encode one 30-s window: %.2f s\n", encode);
        else
            std::printf("decode: %.2f ms per token\n", perToken);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Take mode needs exactly six arguments, with "take" third; any other count but 3 is a usage
    // error.
    const bool takes = argc == 6 && std::string_view(argv[3]) == "take";
    if (argc != 3 && !takes) {
        std::fprintf(stderr, "usage: peer_driver MODEL.bin THREADS [take TAKE5.f32 TAKE15.f32]\n");
        return 2;
    }
    // atoi returns 0 for text that is not a number.
    const int threads = std::atoi(argv[2]);
    whisper_log_set(quiet, nullptr);
    whisper_context_params params = whisper_context_default_params();
    // CPU only, so the figures compare with whisper_bench's CPU engine.
    params.use_gpu = false;

    auto start = Clock::now();
    whisper_context* ctx = whisper_init_from_file_with_params(argv[1], params);
    if (!ctx) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    std::printf("load: %.3f s\n", seconds(start));
    if (takes) {
        const int failed = runTakes(ctx, threads, argv + 4);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("peak memory (max RSS): %.0f MB\n", double(usage.ru_maxrss) / 1024.0);
        whisper_free(ctx);
        return failed;
    }

    const int mels = whisper_model_n_mels(ctx);
    constexpr int kFrames = 3000;
    std::mt19937 random(1);
    std::normal_distribution<float> normal(0.0f, 0.5f);
    // 3000 frames of noise, Whisper's mel frame count for one 30-second window.
    std::vector<float> mel(size_t(mels) * kFrames);
    for (float& v : mel)
        v = normal(random);
    if (whisper_set_mel(ctx, mel.data(), kFrames, mels) != 0)
        return 1;
    start = Clock::now();
    if (whisper_encode(ctx, 0, threads) != 0)
        return 1;
    std::printf("encode one 30-s window: %.2f s\n", seconds(start));

    const whisper_token prompt[] = {whisper_token_sot(ctx), whisper_token_lang(ctx, 0), whisper_token_transcribe(ctx),
        whisper_token_not(ctx)};
    // The four-token prompt at position 0; the timed loop then feeds one token at position 4 + i.
    if (whisper_decode(ctx, prompt, 4, 0, threads) != 0)
        return 1;
    const int steps = 256;
    const int vocab = whisper_n_vocab(ctx);
    whisper_token token = 1000;
    start = Clock::now();
    for (int i = 0; i < steps; ++i) {
        if (whisper_decode(ctx, &token, 1, 4 + i, threads) != 0)
            return 1;
        const float* logits = whisper_get_logits(ctx);
        // Greedy choice among ids below 50257 only, so neither end-of-text nor any special token
        // is picked and all 256 steps run.
        token = whisper_token(std::max_element(logits, logits + std::min(vocab, 50257)) - logits);
    }
    std::printf("decode: %.2f ms per token over %d steps\n", seconds(start) / steps * 1000.0, steps);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (max RSS): %.0f MB\n", double(usage.ru_maxrss) / 1024.0);
    whisper_free(ctx);
    return 0;
}
