#pragma once

#include "ondevice/whisper/LogMel.h"
#include "ondevice/whisper/Result.h"
#include "ondevice/whisper/Tokenizer.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velnora::whisper {

// The most likely next tokens, by falling logit (equal logits: the lower id first), with their
// logits, and log Σ exp(logit) over every token that was allowed (for log-probabilities).
struct NextTokens {
    std::vector<int> ids;
    std::vector<float> logits;
    double logSumExp = 0;
};

// The k best of `logits` among the tokens whose `allowed` entry is set (one entry per token).
NextTokens rankLogits(const std::vector<float>& logits, const std::vector<uint8_t>& allowed, int k);

// What a window's initial tokens give: the ranking of the token after them, and the
// log-probability of a probe token after one of them (Whisper's no-speech check).
struct PromptOutcome {
    NextTokens next;
    double probeLogProb = -std::numeric_limits<double>::infinity();
};

// The decoder's state for one 30-second window: the audio's encoding plus the tokens fed so far.
class DecoderSession {
public:
    virtual ~DecoderSession() = default;
    // Forgets every token fed so far; the window's audio stays.
    virtual void reset() = 0;
    // Appends `tokens` after those already fed and returns the next-token logits (one row of
    // vocabulary size each) at the positions `logitRows` (indices into `tokens`).
    virtual std::vector<std::vector<float>> feed(const std::vector<int>& tokens, const std::vector<int>& logitRows) = 0;
    // Appends one token and ranks the next one's logits as rankLogits() does; no ids when the
    // decoder fails. Sessions may rank without computing every logit exactly.
    virtual NextTokens feedNext(int token, const std::vector<uint8_t>& allowed, int k);
    // Appends `tokens`, ranks the next one as feedNext() does, and gives the log-probability of
    // `probe` (−∞ when it is no token) after tokens[probeRow]; nothing when the decoder fails.
    virtual std::optional<PromptOutcome> feedPrompt(
        const std::vector<int>& tokens, int probeRow, int probe, const std::vector<uint8_t>& allowed, int k);
    // The number of logits a row holds.
    virtual int vocabularySize() const = 0;
};

// What the decoding loop needs of a model; the real model and test doubles implement it.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual const Tokenizer* tokenizer() const = 0;
    virtual int melBins() const = 0;
    // The number of token positions the decoder can hold (max_target_positions).
    virtual int textContext() const = 0;
    // Encodes one window (melBins × 3000) and opens a decoder on it; null when cancelled.
    virtual std::unique_ptr<DecoderSession> startWindow(const LogMel& window, const std::atomic<bool>* cancel) = 0;
};

struct DecodingOptions {
    // A forced language code ("en", "zh", "cmn", …); when unset the language is detected on the
    // first window if detectLanguage is on, English otherwise.
    std::optional<QString> language{};
    bool detectLanguage = true;
    // Conditioning text tokens, placed after <|startofprev|>; only the last context/2 − 1 are kept.
    std::vector<int> promptTokens{};
    float temperature = 0.0f;
    float temperatureIncrement = 0.2f;
    int maxFallbacks = 5;
    int topK = 5; // used when sampling at a temperature above 0
    // Tokens sampled per window at most; unset: half the decoder's context.
    std::optional<int> sampleLength{};
    std::optional<float> compressionRatioThreshold = 2.4f;
    std::optional<float> logProbThreshold = -1.0f;
    std::optional<float> firstTokenLogProbThreshold = -1.5f;
    std::optional<float> noSpeechThreshold = 0.6f;
    // Suppress a blank or <|endoftext|> as the first sampled token.
    bool suppressBlank = true;
    // Extra token ids never sampled (every special token but <|endoftext|> always is).
    std::vector<int> suppressTokens{};
    // Audio left over after the last full window shorter than this is not decoded.
    double windowClipSeconds = 1.0;
    uint64_t seed = 0x5eed;
};

// The outcome of decoding one window at one temperature.
struct WindowDecoding {
    std::vector<int> tokens; // sampled text tokens, without <|endoftext|>
    QString text;
    float temperature = 0.0f;
    float avgLogProb = 0.0f;
    float firstTokenLogProb = 0.0f;
    float compressionRatio = 0.0f;
    float noSpeechProb = 0.0f;
};

struct Segment {
    double start = 0.0; // seconds
    double end = 0.0;
    QString text;
    std::vector<int> tokens;
    QString language;
    float temperature = 0.0f;
    float avgLogProb = 0.0f;
    float compressionRatio = 0.0f;
    float noSpeechProb = 0.0f;
};

// zlib-compressed size ratio of the UTF-8 text (what the repetition check measures).
float compressionRatio(const QString& text);

// Transcribes 16 kHz mono samples window by window with temperature fallback. Safe to call
// on any thread; setting *cancel makes it stop soon with an error.
Expected<std::vector<Segment>> transcribe(Recognizer& recognizer, std::span<const float> samples,
    const DecodingOptions& options = {}, const std::atomic<bool>* cancel = nullptr);

} // namespace velnora::whisper
