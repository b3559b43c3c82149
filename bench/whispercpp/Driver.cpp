// whisper.cpp's side of bench/peer: the same steps as whisper_bench's "window" mode (load,
// encode one 30-s window, then 256 greedy tokens after a four-token prompt) through whisper.h,
// printing the figures in whisper_bench's words.
//
// usage: peer_driver MODEL.bin THREADS

#include "whisper.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void quiet(ggml_log_level, const char*, void*) {}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: peer_driver MODEL.bin THREADS\n");
        return 2;
    }
    const int threads = std::atoi(argv[2]);
    whisper_log_set(quiet, nullptr);
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;

    auto start = Clock::now();
    whisper_context* ctx = whisper_init_from_file_with_params(argv[1], params);
    if (!ctx) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    std::printf("load: %.3f s\n", seconds(start));

    const int mels = whisper_model_n_mels(ctx);
    constexpr int kFrames = 3000;
    std::mt19937 random(1);
    std::normal_distribution<float> normal(0.0f, 0.5f);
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
        token = whisper_token(std::max_element(logits, logits + std::min(vocab, 50257)) - logits);
    }
    std::printf("decode: %.2f ms per token over %d steps\n", seconds(start) / steps * 1000.0, steps);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (max RSS): %.0f MB\n", double(usage.ru_maxrss) / 1024.0);
    whisper_free(ctx);
    return 0;
}
