/*
 * Times on-device transcription of looped speech and measures how far a reduced-precision model
 * strays from the exact one. writeTakes saves 5-s and 15-s takes as raw float files. runTakes
 * transcribes the same takes through TimedRecognizer, which adds up the time spent starting
 * windows, so the remaining time is charged to decoding. runAgreement loads one checkpoint at two
 * precisions and compares encoder output, greedy tokens and logits. Every decode uses takeOptions,
 * whose fixed token budget sets the length of the run.
 */
#include "TakeBench.h"

#include "ondevice/TakeAudio.h"

#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>

using namespace velnora::whisper;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Real speech looped to `seconds` (jfk.flac holds 11 s).
std::vector<float> speech(const std::vector<float>& voice, int seconds)
{
    // Builds seconds × kSampleRate samples by reading the voice round and round: once i passes the
    // end of the recording's samples, it starts again from the first.
    std::vector<float> take(size_t(seconds * kSampleRate));
    for (size_t i = 0; i < take.size(); ++i)
        take[i] = voice[i % voice.size()];
    return take;
}

// About the tokens a real model writes for so many seconds of speech (jfk.flac: 27 in 11 s). The
// random weights never stop on their own: the end of text is suppressed and decoding stops there.
int tokensFor(int seconds) { return seconds * 5 / 2; }

DecodingOptions takeOptions(const Model& model, int seconds)
{
    DecodingOptions options;
    options.language = QStringLiteral("en");
    options.detectLanguage = false;
    options.maxFallbacks = 0;
    // Budgets from tokensFor: 5 s gives 12 tokens (integer division), 15 s gives 37, and 11 s
    // gives 27, as many as jfk.flac yields.
    options.sampleLength = tokensFor(seconds);
    options.suppressTokens = {model.tokenizer()->special().endOfText};
    return options;
}

std::vector<float> jfk()
{
    const auto samples = velnora::readTakeSamples(QStringLiteral(VELNORA_TEST_DATA "/whisper/jfk.flac"));
    // On failure it prints the reason and returns no samples. Every caller treats an empty vector
    // as failure.
    if (!samples) {
        std::fprintf(stderr, "cannot read jfk.flac: %s\n", qPrintable(samples.error().message));
        return {};
    }
    return *samples;
}

// The model, timing its encoder passes (each with the cross-attention keys and values it opens
// the decoder with, as whisper.cpp's encoder figure includes them).
class TimedRecognizer final : public Recognizer {
public:
    explicit TimedRecognizer(Model& model) : m_model(model) {}
    const Tokenizer* tokenizer() const override { return m_model.tokenizer(); }
    int melBins() const override { return m_model.melBins(); }
    int textContext() const override { return m_model.textContext(); }
    // Only the window start is timed, and the session it returns then decodes untimed. encoding
    // adds up over every window of a take.
    std::unique_ptr<DecoderSession> startWindow(const LogMel& window, const std::atomic<bool>* cancel) override
    {
        const auto start = Clock::now();
        auto session = m_model.startWindow(window, cancel);
        encoding += secondsSince(start);
        return session;
    }
    double encoding = 0;

private:
    Model& m_model;
};

double cosine(const float* a, const float* b, int64_t n)
{
    double ab = 0, aa = 0, bb = 0;
    for (int64_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    // Gives 1 when the frames point the same way. The sums are kept in double to keep rounding
    // small over long frames.
    return ab / std::sqrt(aa * bb);
}

} // namespace

bool writeTakes(const QDir& dir)
{
    const std::vector<float> voice = jfk();
    if (voice.empty())
        return false;
    for (const int seconds : {5, 15}) {
        const std::vector<float> take = speech(voice, seconds);
        QFile file(dir.filePath(QStringLiteral("take%1.f32").arg(seconds)));
        // Writes raw native float bytes, 4 per sample, with nothing else in the file. A short
        // write fails the whole call.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(take.data()), qint64(take.size() * 4)) != qint64(take.size() * 4)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return false;
        }
    }
    return true;
}

int runTakes(Model& model)
{
    const std::vector<float> voice = jfk();
    if (voice.empty())
        return 1;
    for (const int seconds : {5, 15}) {
        const std::vector<float> take = speech(voice, seconds);
        const DecodingOptions options = takeOptions(model, seconds);
        // One untimed transcription before the first take, so the timed runs do not pay first-use
        // costs.
        if (seconds == 5)
            (void)transcribe(model, take, options); // warm: pages, pool, caches
        // A fresh wrapper for each take, so encoding starts at zero.
        TimedRecognizer timed(model);
        const auto start = Clock::now();
        const auto segments = transcribe(timed, take, options);
        const double total = secondsSince(start);
        const double encode = timed.encoding;
        if (!segments) {
            std::fprintf(stderr, "the take failed: %s\n", qPrintable(segments.error().message));
            return 1;
        }
        size_t tokens = 0;
        for (const Segment& segment : *segments)
            tokens += segment.tokens.size();
        // Whatever was not encoding is charged to decoding: 3.0 s total with 1.0 s encoding over
        // 40 tokens is 50 ms per token. The divisor is at least 1 when no tokens came.
        const double perToken = (total - encode) / double(std::max<size_t>(1, tokens)) * 1000.0;
        std::printf("take %d s: %.2f s to text (encode %.2f s, then %.2f ms per token over %zu tokens)\n", seconds, total, encode,
            perToken, tokens);
        if (seconds == 5)
            std::printf("encode one 30-s window: %.2f s\n", encode);
        else
            std::printf("decode: %.2f ms per token\n", perToken);
    }
    // ru_maxrss is in kilobytes here and covers the whole process, warm-up included.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (max RSS): %.0f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}

int runAgreement(const QDir& dir, Precision precision)
{
    const std::vector<float> voice = jfk();
    auto exact = Model::load(dir.path(), Precision::Exact);
    auto narrow = Model::load(dir.path(), precision);
    if (voice.empty() || !exact || !narrow) {
        std::fprintf(stderr, "cannot load the checkpoint\n");
        return 1;
    }
    Model& a = **exact;
    Model& b = **narrow;
    const int64_t d = a.config().dModel;
    // Takes the first kWindowFrames frames of the speech's log-mel spectrogram, one window that
    // both models encode.
    const LogMel window = sliceFrames(logMelSpectrogram(voice, a.melBins(), kWindowSamples), 0, kWindowFrames);
    const std::vector<float> reference = a.encode(window);
    const std::vector<float> encoded = b.encode(window);
    double worst = 1.0, sum = 0;
    // Encoder output is row-major, with d values per frame.
    const int64_t frames = int64_t(reference.size()) / d;
    for (int64_t f = 0; f < frames; ++f) {
        const double c = cosine(reference.data() + f * d, encoded.data() + f * d, d);
        worst = std::min(worst, c);
        sum += c;
    }
    std::printf("%s against float, jfk.flac: encoder output cosine per frame: worst %.6f, mean %.6f\n", precisionName(precision),
        worst, sum / double(frames));

    // Greedy decoding of the same speech, and the float path's tokens read through both.
    DecodingOptions options = takeOptions(a, 11);
    const auto floatText = transcribe(a, voice, options);
    const auto narrowText = transcribe(b, voice, options);
    if (!floatText || !narrowText || floatText->empty() || narrowText->empty())
        return 1;
    const std::vector<int>& x = floatText->front().tokens;
    const std::vector<int>& y = narrowText->front().tokens;
    // Gives the length of the shared prefix, not a count of matches: [5, 6, 7] against [5, 6, 9,
    // 1] gives 2.
    const size_t same = size_t(std::mismatch(x.begin(), x.end(), y.begin(), y.end()).first - x.begin());
    std::printf("free-running greedy: %zu of %zu tokens the same; average log-probability %.4f against %.4f (off by %.4f)\n", same,
        x.size(), narrowText->front().avgLogProb, floatText->front().avgLogProb,
        std::abs(narrowText->front().avgLogProb - floatText->front().avgLogProb));

    const SpecialTokens& s = a.tokenizer()->special();
    // The prompt before the float path's tokens: start of transcript, the first listed language,
    // transcribe, and no timestamps.
    std::vector<int> tokens{s.startOfTranscript, s.languages.front().second, s.transcribe, s.noTimestamps};
    tokens.insert(tokens.end(), x.begin(), x.end());
    std::vector<int> rows(tokens.size() - 1);
    std::iota(rows.begin(), rows.end(), 3);
    // Keeps rows 3 up to the last index. With two float tokens, tokens has 6 entries; iota fills 3
    // to 7 and the resize keeps 3, 4 and 5. Row 3, the no-timestamps token, predicts the first
    // float token.
    rows.resize(tokens.size() - 3);
    const auto la = a.openDecoder(reference)->feed(tokens, rows);
    const auto lb = b.openDecoder(encoded)->feed(tokens, rows);
    size_t agree = 0;
    double logProbA = 0, logProbB = 0;
    float deviation = 0;
    for (size_t i = 0; i < la.size(); ++i) {
        const auto bestA = std::max_element(la[i].begin(), la[i].end()) - la[i].begin();
        const auto bestB = std::max_element(lb[i].begin(), lb[i].end()) - lb[i].begin();
        agree += bestA == bestB;
        // Takes the largest absolute gap between the two models' logits over every row and
        // vocabulary entry.
        for (size_t j = 0; j < la[i].size(); ++j)
            deviation = std::max(deviation, std::abs(la[i][j] - lb[i][j]));
        // Row i predicts the token after it. The last row has no next token, so it adds no
        // log-probability, and steps is one less than the row count.
        if (i + 1 < la.size()) {
            const int next = tokens[size_t(rows[i]) + 1];
            // Log-softmax of the next token: its logit minus the log of the sum of exponentials of
            // all logits.
            logProbA += la[i][size_t(next)] - logSumExp(la[i].data(), int64_t(la[i].size()));
            logProbB += lb[i][size_t(next)] - logSumExp(lb[i].data(), int64_t(lb[i].size()));
        }
    }
    const double steps = double(std::max<size_t>(1, la.size() - 1));
    std::printf("float's tokens read through both: greedy choice the same at %zu of %zu positions, logits within %.4f, "
                "average log-probability off by %.4f\n",
        agree, la.size(), deviation, std::abs(logProbA - logProbB) / steps);
    return 0;
}
