/*
 * Tests transcribe, the windowed decoding loop, against a scripted FakeRecognizer instead of a
 * model. FakeRecognizer gives the loop one FakeSession per window. Each session plays its Attempt
 * scripts by building logits whose softmax yields the scripted log-probabilities, and it logs what
 * the loop fed it into a shared Recording. Tests then check that Recording (windows, attempts,
 * first feeds, sampled tokens, language detections) and the returned segments. The cases cover
 * temperature fallback, silence skipping, prompts, language choice, token suppression, length
 * limits and cancellation. The vocabulary is a real tokenizer loaded once from tiktokenPath().
 */
#include "WhisperTestSupport.h"

#include "ondevice/whisper/Decoding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velnora::whisper;
using namespace velnora::whisper::test;

namespace {

// The tokenizer is loaded once for the whole test binary. The EXPECT marks the calling test failed
// if loading failed, before the result is dereferenced.
const Tokenizer& vocabulary()
{
    static const Expected<Tokenizer> tokenizer = Tokenizer::fromTiktoken(tiktokenPath());
    EXPECT_TRUE(tokenizer.ok());
    return *tokenizer;
}

// One scripted decoder step: `token` gets log-probability `logProb` (the rest of the mass is
// spread thinly over many other tokens); `extra` entries override single logits.
struct Step {
    int token;
    float logProb = -0.1f;
    // Overrides are applied last, so they can lift other tokens above the scripted one.
    std::vector<std::pair<int, float>> extra = {};
};

// One attempt at a window: the no-speech probability at <|startoftranscript|> and the steps;
// after the last step the script offers <|endoftext|>.
struct Attempt {
    std::vector<Step> steps{};
    // The default of 0.01 is low enough for the window to count as speech.
    float noSpeechProb = 0.01f;
};

// Every token of the tokenizer's encoding of text gets the same log-probability.
std::vector<Step> say(const QString& text, float logProb = -0.1f)
{
    std::vector<Step> steps{};
    for (int id : vocabulary().encode(text))
        steps.push_back(Step{id, logProb});
    return steps;
}

Attempt attempt(const QString& text, float logProb = -0.1f, float noSpeech = 0.01f) { return {say(text, logProb), noSpeech}; }

// Builds logits whose softmax gives step.token the probability e^logProb. The token sits at 0 and
// the rest at -30. 2000 competitors share the remaining mass, each at log((e^-logProb - 1) /
// 2000), so the exponentials sum to about e^-logProb. For example, at -0.1 each competitor gets
// log(0.10517 / 2000) ≈ -9.85. A logProb of 0 places no competitors, so the token is near certain.
std::vector<float> logitsFor(const Step& step)
{
    std::vector<float> logits(size_t(vocabulary().size()), -30.0f);
    logits[size_t(step.token)] = 0.0f;
    if (step.logProb < 0.0f) {
        const int competitors = 2000;
        const float each = float(std::log((std::exp(-double(step.logProb)) - 1.0) / competitors));
        // Ids count up from 1000, skipping the scripted token, until exactly 2000 competitors are
        // placed.
        for (int id = 1000, placed = 0; placed < competitors; ++id)
            if (id != step.token) {
                logits[size_t(id)] = each;
                ++placed;
            }
    }
    for (const auto& [id, value] : step.extra)
        logits[size_t(id)] = value;
    return logits;
}

// A shared log of what transcribe did, filled by every FakeSession of one recognizer.
// attemptsPerWindow gains one entry per session and counts up on each attempt's first feed.
struct Recording {
    int windows = 0;
    int detections = 0;
    std::vector<int> attemptsPerWindow;
    std::vector<std::vector<int>> initialTokens; // the first feed of every attempt
    std::vector<std::vector<int>> sampledTokens; // tokens fed after it, per attempt
    // Stays true only if every window handed to startWindow had 80 mel bins by 3000 frames.
    bool windowsWellFormed = true;
};

// Plays one window's attempts. reset marks the next feed as the start of a new attempt. That start
// feed returns the no-speech row plus the first step, and each later feed records the tokens it
// was given and returns the next step.
class FakeSession : public DecoderSession {
public:
    FakeSession(std::vector<Attempt> script, Recording& recording, QString language, std::atomic<bool>* cancel, int cancelAtFeed)
        : m_script(std::move(script)), m_recording(recording), m_language(std::move(language)), m_cancel(cancel),
          m_cancelAtFeed(cancelAtFeed)
    {
        m_recording.attemptsPerWindow.push_back(0);
    }

    void reset() override { m_fresh = true; }
    int vocabularySize() const override { return vocabulary().size(); }

    std::vector<std::vector<float>> feed(const std::vector<int>& tokens, const std::vector<int>& rows) override
    {
        // The counter advances only when a cancel flag is given, and it counts feeds within this
        // session alone. At feed number cancelAtFeed the flag is raised in the middle of decoding.
        if (m_cancel && ++m_feeds == m_cancelAtFeed)
            m_cancel->store(true);
        const SpecialTokens& s = vocabulary().special();
        // A lone <|startoftranscript|> on a fresh session is treated as language detection. Token
        // 220 scores highest but is not a language token, so the loop must choose among language
        // tokens only, where m_language (10) beats en (5). m_fresh stays set, so the attempt's
        // start feed still follows.
        if (m_fresh && tokens == std::vector<int>{s.startOfTranscript}) {
            ++m_recording.detections;
            std::vector<float> logits(size_t(vocabulary().size()), -30.0f);
            logits[220] = 20.0f; // a text token scores highest but is no language
            logits[size_t(*vocabulary().languageToken(QStringLiteral("en")))] = 5.0f;
            logits[size_t(*vocabulary().languageToken(m_language))] = 10.0f;
            return {logits};
        }
        std::vector<std::vector<float>> result;
        if (m_fresh) {
            m_fresh = false;
            // Post-increment: the window's first attempt gets index 0, and the window's attempt
            // count rises by one.
            m_attempt = m_recording.attemptsPerWindow.back()++;
            m_step = 0;
            m_recording.initialTokens.push_back(tokens);
            m_recording.sampledTokens.emplace_back();
            // The session answers with two rows, the <|startoftranscript|> row and the next-token
            // row, so the loop must ask for exactly two.
            EXPECT_EQ(rows.size(), 2u);
            const float p = current().noSpeechProb;
            std::vector<float> sot(size_t(vocabulary().size()), -30.0f);
            // Only <|nospeech|> at log(p/(1-p)) and <|endoftext|> at 0 stand out, so softmax gives
            // <|nospeech|> probability p. For p = 0.8 the logit is log 4, and 4/5 = 0.8.
            sot[size_t(s.noSpeech)] = float(std::log(p / (1.0f - p)));
            sot[size_t(s.endOfText)] = 0.0f;
            result.push_back(sot);
        } else {
            m_recording.sampledTokens.back().insert(m_recording.sampledTokens.back().end(), tokens.begin(), tokens.end());
        }
        const std::vector<Step>& steps = current().steps;
        // Past the end of the script, <|endoftext|> comes at log-probability 0, which ends the
        // attempt with certainty.
        result.push_back(m_step < steps.size() ? logitsFor(steps[m_step]) : logitsFor(Step{s.endOfText, 0.0f}));
        ++m_step;
        return result;
    }

private:
    // Attempts beyond the script reuse its last entry, so a one-attempt script answers every
    // fallback temperature the same way.
    const Attempt& current() const { return m_script[std::min(size_t(m_attempt), m_script.size() - 1)]; }

    std::vector<Attempt> m_script;
    Recording& m_recording;
    QString m_language;
    std::atomic<bool>* m_cancel;
    int m_cancelAtFeed;
    int m_feeds = 0;
    bool m_fresh = true;
    int m_attempt = 0;
    size_t m_step = 0;
};

// A recognizer whose windows follow scripts (the last script repeats for later windows).
class FakeRecognizer : public Recognizer {
public:
    std::vector<std::vector<Attempt>> windows{{attempt(QStringLiteral(" Hello world."))}};
    // Detection reports this language. It differs from the en default so a detection shows in the
    // results.
    QString spokenLanguage = QStringLiteral("de");
    Recording recording;
    std::atomic<bool>* cancel = nullptr;
    int cancelAtFeed = -1;

    const Tokenizer* tokenizer() const override { return &vocabulary(); }
    int melBins() const override { return 80; }
    int textContext() const override { return 448; }
    // A raised flag makes startWindow return no session, which the loop must treat as
    // cancellation. Otherwise each call counts one window and takes the script at that index, or
    // the last script.
    std::unique_ptr<DecoderSession> startWindow(const LogMel& window, const std::atomic<bool>* flag) override
    {
        if (flag && flag->load())
            return nullptr;
        if (window.mels != 80 || window.frames != 3000)
            recording.windowsWellFormed = false;
        const auto& script = windows[std::min(size_t(recording.windows), windows.size() - 1)];
        ++recording.windows;
        return std::make_unique<FakeSession>(script, recording, spokenLanguage, cancel, cancelAtFeed);
    }
};

// Zero samples at 16000 Hz; 5.0 seconds gives 80000 samples. Only the length matters here, since
// startWindow checks just the mel shape.
std::vector<float> silence(double seconds) { return std::vector<float>(size_t(std::llround(seconds * 16000)), 0.0f); }

QStringList texts(const std::vector<Segment>& segments)
{
    QStringList result;
    for (const Segment& s : segments)
        result << s.text;
    return result;
}

// Many repeats of one word, which compress well beyond the 2.4 ratio checked below.
const QString kRepetitive = QStringLiteral(" the the the the the the the the the the the the the the the the the the the the the the");

} // namespace

TEST(DecodingTest, FallbackAndSilenceDecisions)
{
    // unsureStart's first token at -2.0 causes a fallback while fairStart's at -1.4 is kept, so
    // the first-token threshold lies between them.
    std::vector<Step> unsureStart = say(QStringLiteral(" Hello there, world."));
    unsureStart[0].logProb = -2.0f;
    std::vector<Step> fairStart = say(QStringLiteral(" Hello there, world."));
    fairStart[0].logProb = -1.4f;
    struct Case {
        const char* name;
        std::vector<Attempt> script;
        int attempts;
        QStringList texts;
        float temperature;
    };
    // Temperatures rise by 0.2 per attempt: the second attempt runs at 0.2, the third at 0.4, and
    // the sixth and last at 1.0. Silence needs both a high no-speech probability and a low
    // average. 0.8 with -2.0 is skipped and 0.8 with -0.2 is kept. 0.5 with -2.0 falls back and
    // 0.7 with -2.0 is silent, so the no-speech threshold lies between 0.5 and 0.7.
    const Case cases[] = {
        {"confident text at temperature 0", {attempt(QStringLiteral(" Hello world."))}, 1, {QStringLiteral(" Hello world.")}, 0.0f},
        {"repetitive text falls back", {attempt(kRepetitive), attempt(QStringLiteral(" Fine."))}, 2, {QStringLiteral(" Fine.")}, 0.2f},
        {"low average log-probability falls back", {attempt(QStringLiteral(" Maybe."), -2.0f), attempt(QStringLiteral(" Sure."))}, 2,
            {QStringLiteral(" Sure.")}, 0.2f},
        {"unsure first token falls back", {{unsureStart}, attempt(QStringLiteral(" Sure."))}, 2, {QStringLiteral(" Sure.")}, 0.2f},
        {"first token above its threshold is kept", {{fairStart}}, 1, {QStringLiteral(" Hello there, world.")}, 0.0f},
        {"every temperature fails: the last attempt stands", {attempt(QStringLiteral(" Mumble."), -1.6f)}, 6,
            {QStringLiteral(" Mumble.")}, 1.0f},
        {"silence is skipped without fallback", {attempt(QStringLiteral(" Thanks."), -2.0f, 0.8f)}, 1, {}, 0.0f},
        {"no-speech probability with confident text is speech", {attempt(QStringLiteral(" Quiet words."), -0.2f, 0.8f)}, 1,
            {QStringLiteral(" Quiet words.")}, 0.0f},
        {"uncertain speech below the no-speech threshold falls back",
            {attempt(QStringLiteral(" Hmm."), -2.0f, 0.5f), attempt(QStringLiteral(" Yes."), -0.1f, 0.5f)}, 2,
            {QStringLiteral(" Yes.")}, 0.2f},
        {"silence found after a fallback", {attempt(QStringLiteral(" Hmm."), -2.0f, 0.3f), attempt(QStringLiteral(" Hmm."), -2.0f, 0.7f)},
            2, {}, 0.0f},
        {"repetition and low log-probability", {attempt(kRepetitive, -1.2f), attempt(kRepetitive, -1.2f), attempt(QStringLiteral(" Ok."))},
            3, {QStringLiteral(" Ok.")}, 0.4f},
    };
    for (const Case& c : cases) {
        FakeRecognizer recognizer;
        recognizer.windows = {c.script};
        // Five seconds of audio fit in one window, so every case expects exactly one.
        auto segments = transcribe(recognizer, silence(5.0), DecodingOptions{.language = QStringLiteral("en")});
        ASSERT_TRUE(segments.ok()) << c.name << ": " << segments.error().message.toStdString();
        EXPECT_EQ(recognizer.recording.windows, 1) << c.name;
        EXPECT_EQ(recognizer.recording.attemptsPerWindow, std::vector<int>{c.attempts}) << c.name;
        EXPECT_EQ(texts(*segments), c.texts) << c.name;
        if (!segments->empty()) {
            EXPECT_NEAR(segments->front().temperature, c.temperature, 1e-6) << c.name;
            EXPECT_EQ(segments->front().language, QStringLiteral("en")) << c.name;
        }
    }
}

TEST(DecodingTest, ScoresOfAConfidentWindow)
{
    FakeRecognizer recognizer;
    auto segments = transcribe(recognizer, silence(5.0), DecodingOptions{.language = QStringLiteral("en")});
    ASSERT_TRUE(segments.ok());
    ASSERT_EQ(segments->size(), 1u);
    const Segment& s = segments->front();
    const size_t n = vocabulary().encode(QStringLiteral(" Hello world.")).size();
    EXPECT_EQ(s.tokens, vocabulary().encode(QStringLiteral(" Hello world.")));
    // The n text tokens score -0.1 each and the closing <|endoftext|> scores 0, giving an average
    // of -0.1 n / (n + 1).
    EXPECT_NEAR(s.avgLogProb, -0.1 * double(n) / double(n + 1), 1e-3) << "the end token counts in the average";
    EXPECT_NEAR(s.noSpeechProb, 0.01, 1e-3);
    EXPECT_NEAR(s.compressionRatio, compressionRatio(QStringLiteral(" Hello world.")), 1e-6);
    EXPECT_DOUBLE_EQ(s.start, 0.0);
    // The segment ends where the 5.0 seconds of audio end, not at the end of the full window.
    EXPECT_DOUBLE_EQ(s.end, 5.0);
}

TEST(DecodingTest, CompressionRatioIsZlibsOfTheUtf8Text)
{
    EXPECT_LT(compressionRatio(QStringLiteral(" Hello world.")), 1.0f);
    EXPECT_GT(compressionRatio(kRepetitive), 2.4f);
    const QString text = QStringLiteral("abcabcabcabcabcabcabcabcabcabc");
    const float ratio = compressionRatio(text);
    EXPECT_GT(ratio, 1.0f);
    EXPECT_LT(ratio, 3.0f);
    EXPECT_EQ(compressionRatio(QString()), 0.0f);
}

TEST(DecodingTest, WindowsAdvanceByWholeWindows)
{
    struct Case {
        double seconds;
        double clip;
        std::vector<std::pair<double, double>> spans;
    };
    // Windows start every 30 seconds whatever was decoded. A trailing piece shorter than
    // windowClipSeconds is not decoded: with a clip of 1.0, 0.9 s gives no window and the 0.5 s
    // after 60 s is dropped. The 1.2 s after 60 s gets a window, and with a clip of 0 so does the
    // 0.5 s.
    const Case cases[] = {
        {0.9, 1.0, {}},
        {1.5, 1.0, {{0.0, 1.5}}},
        {30.0, 1.0, {{0.0, 30.0}}},
        {60.5, 1.0, {{0.0, 30.0}, {30.0, 60.0}}},
        {61.2, 1.0, {{0.0, 30.0}, {30.0, 60.0}, {60.0, 61.2}}},
        {65.0, 1.0, {{0.0, 30.0}, {30.0, 60.0}, {60.0, 65.0}}},
        {60.5, 0.0, {{0.0, 30.0}, {30.0, 60.0}, {60.0, 60.5}}},
    };
    for (const Case& c : cases) {
        FakeRecognizer recognizer;
        recognizer.windows = {{attempt(QStringLiteral(" One."))}, {attempt(QStringLiteral(" Two."))}, {attempt(QStringLiteral(" Three."))}};
        DecodingOptions options{.language = QStringLiteral("en")};
        options.windowClipSeconds = c.clip;
        auto segments = transcribe(recognizer, silence(c.seconds), options);
        ASSERT_TRUE(segments.ok());
        ASSERT_EQ(segments->size(), c.spans.size()) << c.seconds << " s";
        EXPECT_EQ(recognizer.recording.windows, int(c.spans.size()));
        // Short tails still reach the recognizer as 80 by 3000 mel windows.
        EXPECT_TRUE(recognizer.recording.windowsWellFormed);
        const QStringList expected = QStringList{QStringLiteral(" One."), QStringLiteral(" Two."), QStringLiteral(" Three.")}.mid(
            0, int(c.spans.size()));
        EXPECT_EQ(texts(*segments), expected);
        for (size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_NEAR((*segments)[i].start, c.spans[i].first, 1e-9) << c.seconds << " s, segment " << i;
            EXPECT_NEAR((*segments)[i].end, c.spans[i].second, 1e-9) << c.seconds << " s, segment " << i;
        }
    }
}

TEST(DecodingTest, PromptAndStartTokens)
{
    const SpecialTokens& s = vocabulary().special();
    const int en = *vocabulary().languageToken(QStringLiteral("en"));
    std::vector<int> longPrompt(300);
    std::iota(longPrompt.begin(), longPrompt.end(), 1000);
    struct Case {
        const char* name;
        std::vector<int> prompt;
        std::vector<int> expected;
    };
    std::vector<int> kept{s.startOfPrev};
    // The kept tail is 448 / 2 - 1 = 223 tokens, ids 1077 to 1299, placed after <|startofprev|>.
    kept.insert(kept.end(), longPrompt.end() - 223, longPrompt.end());
    kept.insert(kept.end(), {s.startOfTranscript, en, s.transcribe, s.noTimestamps});
    const Case cases[] = {
        {"no prompt", {}, {s.startOfTranscript, en, s.transcribe, s.noTimestamps}},
        {"short prompt", {11, 12, 13}, {s.startOfPrev, 11, 12, 13, s.startOfTranscript, en, s.transcribe, s.noTimestamps}},
        {"long prompt keeps its last context/2 - 1 tokens", longPrompt, kept},
    };
    for (const Case& c : cases) {
        FakeRecognizer recognizer;
        // Each window falls back once, so a retry's first feed is checked too. Both windows expect
        // the same first feed, so decoded text is never added to the prompt.
        recognizer.windows = {{attempt(QStringLiteral(" Hmm."), -2.0f), attempt(QStringLiteral(" Ok."))}};
        auto segments = transcribe(recognizer, silence(40.0), DecodingOptions{.language = QStringLiteral("en"), .promptTokens = c.prompt});
        ASSERT_TRUE(segments.ok());
        ASSERT_EQ(recognizer.recording.initialTokens.size(), 4u) << c.name << ": two windows, two attempts each";
        for (const auto& initial : recognizer.recording.initialTokens)
            EXPECT_EQ(initial, c.expected) << c.name;
    }
}

TEST(DecodingTest, LanguageIsForcedOrDetectedOnce)
{
    const SpecialTokens& s = vocabulary().special();
    struct Case {
        const char* name;
        DecodingOptions options;
        int detections;
        QString language;
    };
    // The alias cmn resolves to zh. Detection reports the fake's de. With no language and
    // detection off, the loop uses en.
    const Case cases[] = {
        {"forced", DecodingOptions{.language = QStringLiteral("fa")}, 0, QStringLiteral("fa")},
        {"forced by alias", DecodingOptions{.language = QStringLiteral("cmn")}, 0, QStringLiteral("zh")},
        {"detected on the first window", DecodingOptions{}, 1, QStringLiteral("de")},
        {"neither forced nor detected", DecodingOptions{.detectLanguage = false}, 0, QStringLiteral("en")},
    };
    for (const Case& c : cases) {
        FakeRecognizer recognizer;
        // 45 seconds take two windows; a single detection means the first window's language is
        // reused for the second.
        auto segments = transcribe(recognizer, silence(45.0), c.options);
        ASSERT_TRUE(segments.ok()) << c.name;
        ASSERT_EQ(segments->size(), 2u) << c.name;
        EXPECT_EQ(recognizer.recording.detections, c.detections) << c.name;
        const int token = *vocabulary().languageToken(c.language);
        for (const auto& initial : recognizer.recording.initialTokens)
            EXPECT_EQ(initial, (std::vector<int>{s.startOfTranscript, token, s.transcribe, s.noTimestamps})) << c.name;
        for (const Segment& segment : *segments)
            EXPECT_EQ(segment.language, c.language) << c.name;
    }
    FakeRecognizer recognizer;
    auto unknown = transcribe(recognizer, silence(5.0), DecodingOptions{.language = QStringLiteral("xx")});
    ASSERT_FALSE(unknown.ok());
    // An unknown code is refused before any window starts, and the message quotes the code.
    EXPECT_TRUE(unknown.error().message.contains(QLatin1String("\"xx\"")));
    EXPECT_EQ(recognizer.recording.windows, 0);
}

TEST(DecodingTest, SpecialTokensAndLeadingBlanksAreNeverSampled)
{
    const SpecialTokens& s = vocabulary().special();
    const int hello = vocabulary().encode(QStringLiteral("Hello")).at(0);
    const int world = vocabulary().encode(QStringLiteral(" world")).at(0);
    const int blank = vocabulary().encode(QStringLiteral(" ")).at(0);
    // Step 1: <|endoftext|> and a blank outrank "Hello"; step 2: specials outrank " world".
    const std::vector<Step> steps{
        Step{hello, 0.0f, {{s.endOfText, 3.0f}, {blank, 2.0f}, {s.noSpeech, 5.0f}}},
        Step{world, 0.0f, {{s.translate, 4.0f}, {s.timestampBegin + 3, 4.0f}, {s.startOfPrev, 4.0f}, {50300, 4.0f}}},
    };
    FakeRecognizer recognizer;
    // At temperature-0 greedy choice, step one's <|nospeech|> (5), <|endoftext|> (3) and blank (2)
    // all outrank "Hello" (0), so only suppression lets "Hello" win.
    recognizer.windows = {{Attempt{steps}}};
    DecodingOptions options{.language = QStringLiteral("en")};
    // The extras make the scripted tokens unlikely, so both thresholds are cleared to stop that
    // from forcing fallbacks.
    options.logProbThreshold.reset();
    options.firstTokenLogProbThreshold.reset();
    auto segments = transcribe(recognizer, silence(3.0), options);
    ASSERT_TRUE(segments.ok());
    EXPECT_EQ(texts(*segments), QStringList{QStringLiteral("Hello world")});

    // Without blank suppression an immediate <|endoftext|> ends the window empty.
    FakeRecognizer plain;
    plain.windows = {{Attempt{steps}}};
    options.suppressBlank = false;
    segments = transcribe(plain, silence(3.0), options);
    ASSERT_TRUE(segments.ok());
    EXPECT_TRUE(segments->empty());
}

TEST(DecodingTest, SampleLengthAndContextLimits)
{
    // 400 steps of token 1000 never end on their own, so only a length limit stops sampling.
    std::vector<Step> endless(400, Step{1000});
    struct Case {
        const char* name;
        std::optional<int> sampleLength;
        size_t promptLength;
        size_t tokens;
    };
    // In the third case, 300 prompt tokens keep 223 after <|startofprev|>. With the four start
    // tokens the first feed holds 228, leaving 448 - 228 = 220 for samples.
    for (const Case& c : {Case{"half the context by default", std::nullopt, 0, 224}, Case{"an explicit sample length", 10, 0, 10},
             Case{"the context ends first", std::nullopt, 300, 448 - 228}}) {
        FakeRecognizer recognizer;
        recognizer.windows = {{Attempt{endless}}};
        DecodingOptions options{.language = QStringLiteral("en"), .promptTokens = std::vector<int>(c.promptLength, 500)};
        options.sampleLength = c.sampleLength;
        // A run of one token compresses very well and would force fallbacks, so the ratio check is
        // turned off.
        options.compressionRatioThreshold.reset();
        auto segments = transcribe(recognizer, silence(3.0), options);
        ASSERT_TRUE(segments.ok()) << c.name;
        ASSERT_EQ(segments->size(), 1u) << c.name;
        EXPECT_EQ(segments->front().tokens.size(), c.tokens) << c.name;
        EXPECT_EQ(recognizer.recording.initialTokens.front().size() + recognizer.recording.sampledTokens.front().size()
                <= size_t(recognizer.textContext()),
            true)
            << c.name;
    }
}

TEST(DecodingTest, CancellationStopsTheLoop)
{
    // At -1 the flag is raised before transcribe starts. At 3 it is raised on the first window's
    // third feed, during sampling. Either way the 70 seconds, which need three windows, stop after
    // at most one.
    for (const int cancelAtFeed : {-1, 3}) {
        std::atomic<bool> cancel{cancelAtFeed < 0};
        FakeRecognizer recognizer;
        recognizer.cancel = &cancel;
        recognizer.cancelAtFeed = cancelAtFeed;
        auto segments = transcribe(recognizer, silence(70.0), DecodingOptions{.language = QStringLiteral("en")}, &cancel);
        ASSERT_FALSE(segments.ok());
        EXPECT_TRUE(segments.error().message.contains(QLatin1String("cancelled")));
        EXPECT_LE(recognizer.recording.windows, 1);
    }
}
