/*
 * Runs Whisper-style decoding over a whole take without timestamps. transcribe computes one
 * log-mel spectrogram and walks it in windows of up to kWindowFrames frames, opening a
 * DecoderSession for each. It detects the language on the first window if none is given. A Decoder
 * then samples tokens, retrying at rising temperatures while the compression ratio or
 * log-probabilities miss their thresholds. Each window that is neither silence nor empty becomes
 * one Segment. DecoderSession's default feedNext and feedPrompt are built on feed and rankLogits,
 * and the cancel flag is polled between windows and between tokens.
 */
#include "ondevice/whisper/Decoding.h"

#include "ondevice/whisper/Kernels.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace velnora::whisper {

float compressionRatio(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Repetitive text compresses well: 1000 bytes compressing to 200 give 5.0, above the default
    // 2.4 threshold; a zlib failure gives 0, and so does an empty text, so neither triggers a
    // fallback.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<Bytef> out(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()),
            Z_DEFAULT_COMPRESSION)
            != Z_OK
        || size == 0)
        return 0.0f;
    return float(bytes.size()) / float(size);
}

constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();

NextTokens rankLogits(const std::vector<float>& logits, const std::vector<uint8_t>& allowed, int k)
{
    NextTokens next;
    if (allowed.size() != logits.size() || k < 1)
        return next;
    // Disallowed tokens become −∞ so they add nothing to the normaliser, making log-probabilities
    // relative to the allowed tokens only.
    std::vector<float> masked(logits.size());
    std::vector<int> ids;
    for (size_t i = 0; i < logits.size(); ++i) {
        masked[i] = allowed[i] ? logits[i] : kNegativeInfinity;
        // NaN logits are kept out of the ranking, since they would break the comparison's
        // ordering.
        if (allowed[i] && !std::isnan(logits[i]))
            ids.push_back(int(i));
    }
    // Only the first keep ids are put in order; equal logits go to the lower id, so the ranking is
    // reproducible.
    const size_t keep = std::min(ids.size(), size_t(k));
    std::partial_sort(ids.begin(), ids.begin() + ptrdiff_t(keep), ids.end(), [&](int a, int b) {
        return logits[size_t(a)] > logits[size_t(b)] || (logits[size_t(a)] == logits[size_t(b)] && a < b);
    });
    ids.resize(keep);
    for (int id : ids)
        next.logits.push_back(logits[size_t(id)]);
    next.ids = std::move(ids);
    next.logSumExp = logSumExp(masked.data(), int64_t(masked.size()));
    return next;
}

NextTokens DecoderSession::feedNext(int token, const std::vector<uint8_t>& allowed, int k)
{
    // Feeds one token and asks for the logits after it (index 0); any other row count is a failure
    // and yields empty ids.
    const auto logits = feed({token}, {0});
    return logits.size() == 1 ? rankLogits(logits[0], allowed, k) : NextTokens{};
}

std::optional<PromptOutcome> DecoderSession::feedPrompt(
    const std::vector<int>& tokens, int probeRow, int probe, const std::vector<uint8_t>& allowed, int k)
{
    if (tokens.empty())
        return std::nullopt;
    // Asks for two rows, one after tokens[probeRow] for the probe and one after the last token to
    // rank the next. With [startofprev, p1, p2, sot, lang, transcribe, notimestamps], probeRow 3
    // reads the no-speech logit after sot.
    const auto rows = feed(tokens, {probeRow, int(tokens.size()) - 1});
    if (rows.size() != 2)
        return std::nullopt;
    PromptOutcome outcome;
    // The probe's log-probability is normalised over the full row, not the allowed tokens, so it
    // gets a value even for a suppressed token.
    if (probe >= 0 && size_t(probe) < rows[0].size())
        outcome.probeLogProb = double(rows[0][size_t(probe)]) - logSumExp(rows[0].data(), int64_t(rows[0].size()));
    outcome.next = rankLogits(rows[1], allowed, k);
    return outcome;
}

namespace {

bool isCancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

Error cancelledError() { return makeError(QStringLiteral("The transcription was cancelled")); }

struct Decoder {
    Recognizer& recognizer;
    const Tokenizer& tokenizer;
    const DecodingOptions& options;
    const std::atomic<bool>* cancel;
    std::mt19937_64 random;
    std::vector<int> suppressed; // never sampled
    std::vector<int> suppressedAtStart; // additionally at the first step

    Decoder(Recognizer& r, const DecodingOptions& o, const std::atomic<bool>* c)
        : recognizer(r), tokenizer(*r.tokenizer()), options(o), cancel(c), random(o.seed)
    {
        const SpecialTokens& s = tokenizer.special();
        // Every id after <|endoftext|> is treated as special and never sampled, leaving text
        // tokens and <|endoftext|>.
        for (int id = s.endOfText + 1; id < tokenizer.size(); ++id)
            suppressed.push_back(id);
        suppressed.insert(suppressed.end(), options.suppressTokens.begin(), options.suppressTokens.end());
        if (options.suppressBlank) {
            // The ids of a lone space plus <|endoftext|> are blocked at the first step only, so a
            // window cannot open with a blank or end at once.
            suppressedAtStart = tokenizer.encode(QStringLiteral(" "));
            suppressedAtStart.push_back(s.endOfText);
        }
    }

    std::vector<int> promptPrefix() const
    {
        std::vector<int> prefix;
        if (options.promptTokens.empty())
            return prefix;
        // With a context of 448, keep is 223, so a 300-token prompt drops its first 77 tokens and
        // keeps the most recent ones.
        const size_t keep = size_t(std::max(0, recognizer.textContext() / 2 - 1));
        prefix.push_back(tokenizer.special().startOfPrev);
        const size_t skip = options.promptTokens.size() > keep ? options.promptTokens.size() - keep : 0;
        prefix.insert(prefix.end(), options.promptTokens.begin() + ptrdiff_t(skip), options.promptTokens.end());
        return prefix;
    }

    // One decoder step on <|startoftranscript|>, choosing among the language tokens only.
    Expected<int> detectLanguage(DecoderSession& session)
    {
        session.reset();
        const auto logits = session.feed({tokenizer.special().startOfTranscript}, {0});
        if (logits.size() != 1)
            return makeError(QStringLiteral("The decoder could not run the language detection"));
        int best = -1;
        // Picks the highest-logit language token; a language whose id lies beyond the row is
        // skipped.
        for (const auto& [code, id] : tokenizer.special().languages)
            if (id < int(logits[0].size()) && (best < 0 || logits[0][size_t(id)] > logits[0][size_t(best)]))
                best = id;
        if (best < 0)
            return makeError(QStringLiteral("The model has no language tokens"));
        return best;
    }

    // Greedy at temperature 0; otherwise among the ranked top k, weighted by their probabilities.
    int sample(const NextTokens& next, float temperature)
    {
        // A single candidate, as at temperature 0 where k is 1, needs no drawing.
        if (temperature <= 0.0f || next.ids.size() == 1)
            return next.ids.front();
        std::vector<double> weights;
        for (float v : next.logits)
            weights.push_back(std::exp(double(v - next.logits.front()) / temperature));
        std::discrete_distribution<int> pick(weights.begin(), weights.end());
        return next.ids[size_t(pick(random))];
    }

    Expected<WindowDecoding> decode(DecoderSession& session, int languageToken, float temperature)
    {
        const SpecialTokens& s = tokenizer.special();
        const int context = recognizer.textContext();
        std::vector<int> initial = promptPrefix();
        // The index of <|startoftranscript|> in the prompt, after which the no-speech probe is
        // read.
        const int sotIndex = int(initial.size());
        initial.insert(initial.end(), {s.startOfTranscript, languageToken, s.transcribe, s.noTimestamps});
        // At least one position must remain for a sampled token.
        if (int(initial.size()) >= context)
            return makeError(QStringLiteral("The prompt does not fit the decoder's context"));

        const size_t vocabulary = size_t(std::max(0, session.vocabularySize()));
        std::vector<uint8_t> allowed(vocabulary, 1);
        for (int id : suppressed)
            if (id >= 0 && size_t(id) < vocabulary)
                allowed[size_t(id)] = 0;
        std::vector<uint8_t> allowedAtStart = allowed;
        for (int id : suppressedAtStart)
            if (id >= 0 && size_t(id) < vocabulary)
                allowedAtStart[size_t(id)] = 0;
        // Greedy decoding needs only the best token; when sampling, a topK of 0 or less ranks the
        // whole vocabulary.
        const int k = temperature <= 0.0f ? 1 : options.topK > 0 ? options.topK : int(vocabulary);

        session.reset();
        auto first = session.feedPrompt(initial, sotIndex, s.noSpeech, allowedAtStart, k);
        if (!first)
            return makeError(QStringLiteral("The decoder failed on the initial tokens"));
        WindowDecoding result;
        result.temperature = temperature;
        // With the no-speech token outside the row, the probe stays −∞ and the probability is 0.
        result.noSpeechProb = float(std::exp(first->probeLogProb));
        NextTokens next = std::move(first->next);

        const int sampleLength = options.sampleLength.value_or(context / 2);
        double sumLogProb = 0.0;
        for (int step = 0; step < sampleLength; ++step) {
            if (isCancelled(cancel))
                return cancelledError();
            if (next.ids.empty())
                return makeError(step == 0 ? QStringLiteral("The decoder has no token it may choose")
                                           : QStringLiteral("The decoder failed at token %1").arg(step));
            const int token = sample(next, temperature);
            // The sampled token comes from next.ids, so rank indexes its logit; its
            // log-probability is relative to the allowed tokens' logSumExp.
            const size_t rank = size_t(std::find(next.ids.begin(), next.ids.end(), token) - next.ids.begin());
            const float logProb = float(double(next.logits[rank]) - next.logSumExp);
            if (step == 0)
                result.firstTokenLogProb = logProb;
            sumLogProb += logProb;
            if (token == s.endOfText)
                break;
            result.tokens.push_back(token);
            // Stops before feeding a token once the context or sampleLength is reached, saving one
            // decoder step.
            if (int(initial.size() + result.tokens.size()) >= context || step + 1 == sampleLength)
                break;
            next = session.feedNext(token, allowed, k);
        }
        // The count has one extra for <|endoftext|>, whose log-probability is in the sum, and this
        // also keeps it non-zero with no text tokens; a sum of −2.0 over 3 tokens and the end
        // gives −0.5.
        result.avgLogProb = float(sumLogProb / double(result.tokens.size() + 1));
        result.text = tokenizer.decode(result.tokens);
        result.compressionRatio = compressionRatio(result.text);
        return result;
    }

    bool needsFallback(const WindowDecoding& r) const
    {
        // Any threshold that is set and missed asks for another temperature; an unset threshold
        // never does.
        bool fallback = false;
        if (options.compressionRatioThreshold && r.compressionRatio > *options.compressionRatioThreshold)
            fallback = true;
        if (options.logProbThreshold && r.avgLogProb < *options.logProbThreshold)
            fallback = true;
        if (options.firstTokenLogProbThreshold && r.firstTokenLogProb < *options.firstTokenLogProbThreshold)
            fallback = true;
        if (isSilence(r))
            fallback = false; // silence: no point in sampling again
        return fallback;
    }

    bool isSilence(const WindowDecoding& r) const
    {
        // Silence needs a high no-speech probability and, when a log-prob threshold is set, a low
        // average too: with the defaults, 0.7 and −1.2 is silence, but 0.7 and −0.5 is not.
        return options.noSpeechThreshold && r.noSpeechProb > *options.noSpeechThreshold
            && (!options.logProbThreshold || r.avgLogProb < *options.logProbThreshold);
    }
};

} // namespace

Expected<std::vector<Segment>> transcribe(
    Recognizer& recognizer, std::span<const float> samples, const DecodingOptions& options, const std::atomic<bool>* cancel)
{
    if (!recognizer.tokenizer())
        return makeError(QStringLiteral("The model has no tokenizer"));
    Decoder decoder(recognizer, options, cancel);
    const Tokenizer& tokenizer = *recognizer.tokenizer();

    int languageToken = -1;
    // An empty language string counts as unset.
    if (options.language && !options.language->isEmpty()) {
        const auto token = tokenizer.languageToken(*options.language);
        if (!token)
            return makeError(QStringLiteral("The model does not know the language \"%1\"").arg(*options.language));
        languageToken = *token;
    } else if (!options.detectLanguage) {
        // With detection off and no language, English is forced; a model without an English token
        // leaves −1, so the language is detected on the first window anyway.
        languageToken = tokenizer.languageToken(QStringLiteral("en")).value_or(-1);
    }

    // As Whisper does: the log-mel of the whole take plus 30 s of silence, cut into windows.
    const LogMel mel = logMelSpectrogram(samples, recognizer.melBins(), kWindowSamples);
    const int contentFrames = int(samples.size() / kHopLength);
    // The loop stops once no more than this many content frames remain, so a take no longer than
    // windowClipSeconds yields no segments.
    const int clipFrames = int(std::lround(options.windowClipSeconds * kSampleRate / kHopLength));
    std::vector<Segment> segments;
    for (int seek = 0; seek < contentFrames - clipFrames;) {
        if (isCancelled(cancel))
            return cancelledError();
        // The last window covers only the remaining content frames.
        const int windowSize = std::min(kWindowFrames, contentFrames - seek);
        const LogMel window = sliceFrames(mel, seek, windowSize);
        // A fresh session per window, so decoder state never carries over; only the chosen
        // language does.
        std::unique_ptr<DecoderSession> session = recognizer.startWindow(window, cancel);
        if (!session)
            return isCancelled(cancel) ? cancelledError() : makeError(QStringLiteral("The audio encoder failed"));
        if (languageToken < 0) {
            auto detected = decoder.detectLanguage(*session);
            if (!detected)
                return detected.error();
            languageToken = *detected;
        }

        std::optional<WindowDecoding> chosen;
        // With the defaults this means up to 6 attempts at temperatures 0, 0.2, … 1.0; the last
        // attempt is kept even if it still misses the thresholds.
        for (int attempt = 0; attempt <= options.maxFallbacks; ++attempt) {
            const float temperature = options.temperature + options.temperatureIncrement * float(attempt);
            auto result = decoder.decode(*session, languageToken, temperature);
            if (!result)
                return result.error();
            chosen = std::move(*result);
            if (!decoder.needsFallback(*chosen))
                break;
        }
        // Silent or empty windows give no segment but still advance seek.
        if (!decoder.isSilence(*chosen) && !chosen->tokens.empty()) {
            Segment segment;
            // Frame positions become seconds through kHopLength / kSampleRate, the same factor for
            // start and end.
            segment.start = double(seek) * kHopLength / kSampleRate;
            segment.end = double(seek + windowSize) * kHopLength / kSampleRate;
            segment.text = chosen->text;
            segment.tokens = chosen->tokens;
            segment.language = tokenizer.languageCode(languageToken);
            segment.temperature = chosen->temperature;
            segment.avgLogProb = chosen->avgLogProb;
            segment.compressionRatio = chosen->compressionRatio;
            segment.noSpeechProb = chosen->noSpeechProb;
            segments.push_back(std::move(segment));
        }
        seek += windowSize; // without timestamps a window is one segment
    }
    return segments;
}

} // namespace velnora::whisper
