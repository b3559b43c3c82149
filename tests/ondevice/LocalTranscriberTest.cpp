/*
 * Tests LocalTranscriber in three layers. First come the pure helpers: prompt text and tokens,
 * prompt vocabulary, decoding options, segment joining, and reading a take. Then the transcriber
 * runs over a scripted recognizer: the fixture injects a loader gated by loadGate, a list of
 * installed variants, a manual clock that drives the 180 s idle unload, and a vocabulary source,
 * and Script records each decode across the worker thread. Last come real loads of a generated
 * checkpoint copied into variant folders, which also drive SpeechService and the command-line
 * transcribe command.
 */
#include "ondevice/LocalTranscriber.h"
#include "ondevice/LocalModel.h"
#include "ondevice/OnDevice.h"
#include "ondevice/TakeAudio.h"

#include "cli/CommandLine.h"
#include "core/audio/FlacWriter.h"
#include "providers/IdleInhibitor.h"
#include "providers/ModelCatalog.h"
#include "providers/ProviderSettings.h"
#include "providers/SpeechService.h"
#include "text/TermStore.h"

#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include "FlacFiles.h"
#include "whisper/WhisperTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using namespace velnora;
using namespace std::chrono_literals;
using whisper::Segment;

// Lets gtest print QString values as quoted text in failed expectations.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Must match the transcriber's log line exactly; tests count how often it appears.
const QString retryLine = QStringLiteral("primed decode was empty — retrying without the prompt");

QString jfkPath() { return whisper::test::testData(QStringLiteral("whisper/jfk.flac")); }

// The tokenizer is read once per process; the EXPECT runs on every call, so a failed load is
// reported in each test that uses it.
const whisper::Tokenizer& vocabulary()
{
    static const whisper::Expected<whisper::Tokenizer> tokenizer = whisper::Tokenizer::fromTiktoken(whisper::test::tiktokenPath());
    EXPECT_TRUE(tokenizer.ok());
    return *tokenizer;
}

// Builds segments that carry only text, for scripted answers and join tests.
std::vector<Segment> segments(const QStringList& texts)
{
    std::vector<Segment> result;
    for (const QString& text : texts) {
        Segment segment;
        segment.text = text;
        result.push_back(segment);
    }
    return result;
}

// Clears the app's QSettings and its data folder. That folder also holds the model base directory,
// so terms and installed models both start from nothing.
void resetStores()
{
    QSettings settings(QStringLiteral("Velnora"), QStringLiteral("Velnora"));
    settings.clear();
    settings.sync();
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velnora")).removeRecursively();
}

// --- The pure pieces ------------------------------------------------------------------------

TEST(LocalTranscriberPrompt, BuiltInTextIsTheFixedTermList)
{
    // The built-in term list alone is 255 characters.
    const QString text = LocalTranscriber::promptText({});
    EXPECT_EQ(text.size(), 255);
    EXPECT_TRUE(text.startsWith(QStringLiteral("email, file, folder, download, upload, password,")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("test, commit, branch, merge")));
}

TEST(LocalTranscriberPrompt, TermsAreAddedInOrderUntilTheNextOneWouldPassTheLimit)
{
    const QString base = LocalTranscriber::promptText({});
    // A term adds its length and 2: 255 + 2 + 160 = 417 leaves room for ", y" (420), not for ", yz".
    const QString long160(160, QLatin1Char('x'));
    struct Case {
        const char* name;
        QStringList terms;
        QString expected;
    };
    // In the last case 255 + 2 + 164 = 421 passes 420, so nothing is added. The short "a" after it
    // is never tried, because the list stops at the first term that does not fit.
    const Case cases[] = {
        {"two short terms", {"Git", "Kubernetes"}, base + ", Git, Kubernetes"},
        {"exactly 420 characters", {long160, "y"}, base + ", " + long160 + ", y"},
        {"one too many stops the list", {long160, "yz", "a"}, base + ", " + long160},
        {"a first term that does not fit", {QString(164, QLatin1Char('z')), "a"}, base},
    };
    for (const Case& c : cases) {
        const QString text = LocalTranscriber::promptText(c.terms);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_LE(text.size(), LocalTranscriber::promptCharacterLimit) << c.name;
    }
}

TEST(LocalTranscriberPrompt, LongPromptKeepsItsLastSixtyTokens)
{
    const QString text = LocalTranscriber::promptText({QStringLiteral("Kubernetes"), QStringLiteral("PostgreSQL"), QStringLiteral("TypeScript")});
    const std::vector<int> all = vocabulary().encode(text);
    ASSERT_GT(all.size(), 60u);
    // Only the last 60 tokens are kept, so the user's own terms at the end survive; an encoding of
    // 60 tokens or fewer is left whole.
    const std::vector<int> kept = LocalTranscriber::promptTokens(vocabulary(), text);
    EXPECT_EQ(kept, std::vector<int>(all.end() - 60, all.end()));
    EXPECT_TRUE(vocabulary().decode(kept).endsWith(QStringLiteral(", Kubernetes, PostgreSQL, TypeScript")));

    const std::vector<int> shortPrompt = LocalTranscriber::promptTokens(vocabulary(), QStringLiteral("email, file"));
    EXPECT_EQ(shortPrompt, vocabulary().encode(QStringLiteral("email, file")));
}

TEST(LocalTranscriberPrompt, VocabularyIsTheTypedFormsOfACustomisedList)
{
    resetStores();
    TermStore store;
    // Persian has built-in rules, but they are not used until the user customises the language.
    ASSERT_FALSE(store.entries(QStringLiteral("fa-IR")).isEmpty());
    EXPECT_TRUE(LocalTranscriber::promptVocabulary(store, QStringLiteral("fa-IR")).isEmpty());
    EXPECT_TRUE(LocalTranscriber::promptVocabulary(store, QStringLiteral("en-US")).isEmpty());

    store.add(QStringLiteral("کوبرنتیز"), QStringLiteral("Kubernetes"), QStringLiteral("fa-IR"));
    ASSERT_TRUE(store.isCustomised(QStringLiteral("fa-IR")));
    QStringList typed;
    for (const TermReplacement& rule : store.entries(QStringLiteral("fa-IR")))
        typed.append(rule.typed);
    const QStringList vocabulary = LocalTranscriber::promptVocabulary(store, QStringLiteral("fa-IR"));
    EXPECT_EQ(vocabulary, typed);
    EXPECT_TRUE(vocabulary.contains(QStringLiteral("Kubernetes")));

    // The defaults fill the prompt up to the limit; the first term left out would pass it.
    const QString text = LocalTranscriber::promptText(vocabulary);
    // The number of ", " separators after the built-in text gives how many user terms fitted,
    // since each one was added after ", ".
    const qsizetype used = text.mid(LocalTranscriber::promptText({}).size()).count(QStringLiteral(", "));
    ASSERT_LT(used, vocabulary.size());
    EXPECT_TRUE(text.endsWith(QStringLiteral(", ") + vocabulary[used - 1]));
    // The next term, with its ", ", would have pushed the text past the limit.
    EXPECT_GT(text.size() + 2 + vocabulary[used].size(), LocalTranscriber::promptCharacterLimit);
}

TEST(LocalTranscriberOptions, EveryDecodeUsesTheFixedOptions)
{
    const std::vector<int> prompt{10, 20, 30};
    // The language is the part of the code before the first hyphen, so "cmn-Hans-CN" gives "cmn".
    // The last argument becomes the sample length.
    const whisper::DecodingOptions forced = LocalTranscriber::decodingOptions(QStringLiteral("cmn-Hans-CN"), false, prompt, 448);
    EXPECT_EQ(forced.language, std::optional<QString>(QStringLiteral("cmn")));
    EXPECT_FALSE(forced.detectLanguage);
    EXPECT_EQ(forced.promptTokens, prompt);
    EXPECT_EQ(forced.temperature, 0.0f);
    EXPECT_FLOAT_EQ(forced.temperatureIncrement, 0.2f);
    EXPECT_EQ(forced.maxFallbacks, 5);
    EXPECT_EQ(forced.topK, 5);
    EXPECT_EQ(forced.sampleLength, std::optional<int>(448));
    EXPECT_EQ(forced.compressionRatioThreshold, std::optional<float>(2.4f));
    EXPECT_EQ(forced.logProbThreshold, std::optional<float>(-1.0f));
    EXPECT_EQ(forced.firstTokenLogProbThreshold, std::optional<float>(-1.5f));
    EXPECT_EQ(forced.noSpeechThreshold, std::optional<float>(0.6f));
    EXPECT_FALSE(forced.suppressBlank);
    EXPECT_TRUE(forced.suppressTokens.empty());
    EXPECT_EQ(forced.windowClipSeconds, 1.0);

    // With the spoken language followed, no language is forced and detection is on; a nullopt
    // prompt gives empty prompt tokens.
    const whisper::DecodingOptions followed = LocalTranscriber::decodingOptions(QStringLiteral("fa-IR"), true, std::nullopt, 224);
    EXPECT_EQ(followed.language, std::nullopt);
    EXPECT_TRUE(followed.detectLanguage);
    EXPECT_TRUE(followed.promptTokens.empty());
    EXPECT_EQ(followed.sampleLength, std::optional<int>(224));

    EXPECT_EQ(LocalTranscriber::decodingOptions(QStringLiteral("fa-IR"), false, std::nullopt, 448).language,
              std::optional<QString>(QStringLiteral("fa")));
}

TEST(LocalTranscriberSegments, TrimmedDistinctTextsAreJoinedBySpaces)
{
    struct Case {
        QStringList segments;
        QString expected;
    };
    // Segments are trimmed, and blank ones dropped. An exact repeat is dropped and the first order
    // kept, but texts that differ only in case both stay.
    const Case cases[] = {
        {{"hello", "  hello ", "world"}, "hello world"},
        {{"\n first.\n", "", "   ", "second."}, "first. second."},
        {{"one", "two", "one", "three", "two"}, "one two three"},
        {{"Hello", "hello"}, "Hello hello"},
        {{}, ""},
        {{" \n "}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalTranscriber::joinSegments(segments(c.segments)), c.expected) << c.segments.join(u'|').toStdString();
}

TEST(TakeAudio, ReadsTheRecordingAndDescribesWhatItCannotRead)
{
    const auto peak = [](const std::vector<float>& samples) {
        float peak = 0.0f;
        for (float sample : samples)
            peak = std::max(peak, std::abs(sample));
        return peak;
    };
    QTemporaryDir dir;

    // A take as the recorder writes it: 16000 Hz, one channel, 16-bit.
    const QString take = dir.filePath(QStringLiteral("Velnora-take.flac"));
    {
        QString error;
        const auto writer = FlacWriter::create(take, error);
        ASSERT_TRUE(writer) << error.toStdString();
        // An amplitude of 16384 is half of 16-bit full scale, so the float samples should peak
        // near 0.5.
        std::vector<std::int16_t> tone(16000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::int16_t(16384.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 16000.0));
        ASSERT_TRUE(writer->append(tone.data(), tone.size()));
        writer->close();
    }
    const auto samples = readTakeSamples(take);
    ASSERT_TRUE(samples.ok()) << samples.error().message.toStdString();
    ASSERT_EQ(samples->size(), 16000u);
    EXPECT_NEAR(peak(*samples), 0.5f, 0.001f);
    EXPECT_NEAR((*samples)[4], std::sin(2.0 * M_PI * 440.0 * 4.0 / 16000.0) / 2.0, 1e-4);

    // Another rate (the shared test recording is 44.1 kHz) is resampled to 16000 Hz.
    const auto resampled = readTakeSamples(jfkPath());
    ASSERT_TRUE(resampled.ok()) << resampled.error().message.toStdString();
    // The shared recording lasts about 11 s, which at 16000 Hz is about 176000 samples.
    EXPECT_NEAR(double(resampled->size()) / 16000.0, 11.0, 0.1);
    EXPECT_GT(peak(*resampled), 0.05f);
    EXPECT_LE(peak(*resampled), 1.0f);

    const QString notFlac = dir.filePath(QStringLiteral("take.flac"));
    QFile file(notFlac);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all");
    file.close();
    // Both a file that is not FLAC and a missing file must fail with a message that names the
    // file.
    for (const QString& path : {notFlac, dir.filePath(QStringLiteral("missing.flac"))}) {
        const auto failed = readTakeSamples(path);
        ASSERT_FALSE(failed.ok());
        EXPECT_TRUE(failed.error().message.contains(QFileInfo(path).fileName())) << failed.error().message.toStdString();
    }
}

// --- The transcriber over a scripted recognizer --------------------------------------------

// What the scripted recognizer answers and what it was asked. Shared with the worker thread.
struct Script {
    // Guards the fields the recognizer writes on the worker thread while the test thread reads
    // them.
    std::mutex mutex;
    // One answer per decode, in order; the last one repeats.
    std::vector<whisper::Expected<std::vector<Segment>>> answers{segments({"hello"})};
    bool holdUntilCancelled = false;
    bool withTokenizer = true;
    // Options and paths of every decode, in call order.
    std::vector<whisper::DecodingOptions> decodes;
    std::vector<QString> paths;
    int calls = 0;

    // Returns a copy taken under the lock, so the test can inspect it while the worker may still
    // add to it.
    std::vector<whisper::DecodingOptions> seen()
    {
        std::lock_guard lock(mutex);
        return decodes;
    }
};

class ScriptedRecognizer final : public OnDeviceRecognizer {
public:
    explicit ScriptedRecognizer(std::shared_ptr<Script> script) : m_script(std::move(script)) { }
    // A null tokenizer stands for a model that cannot encode a prompt.
    const whisper::Tokenizer* tokenizer() const override { return m_script->withTokenizer ? &vocabulary() : nullptr; }
    int textContext() const override { return 448; }
    whisper::Expected<std::vector<Segment>> transcribe(const QString& path, const whisper::DecodingOptions& options,
                                                       const std::atomic<bool>* cancel) override
    {
        bool hold = false;
        whisper::Expected<std::vector<Segment>> answer = std::vector<Segment>{};
        {
            std::lock_guard lock(m_script->mutex);
            m_script->decodes.push_back(options);
            m_script->paths.push_back(path);
            // The index stops at the last answer: with answers {A, B}, calls 0, 1 and 2 get A, B
            // and B.
            const size_t index = std::min(size_t(m_script->calls++), m_script->answers.size() - 1);
            answer = m_script->answers[index];
            hold = m_script->holdUntilCancelled;
        }
        // A held decode spins until cancel is set or 10 s pass, and answers with an error either
        // way.
        if (hold) {
            // Like a long decode: it ends only when told to stop (bounded, so a fault cannot hang the run).
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!cancel->load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            return whisper::makeError(cancel->load() ? QStringLiteral("The transcription was cancelled")
                                                     : QStringLiteral("never cancelled"));
        }
        return answer;
    }

private:
    std::shared_ptr<Script> m_script;
};

class LocalTranscriberTest : public ::testing::Test {
protected:
    // Runs one take on the shared recording and waits for its result; without one, an "other
    // failure" result is returned so the caller's checks fail.
    SpeechResult run(const QString& language = QStringLiteral("en-US"), LocalModelVariant variant = LocalModelVariant::turbo,
                     bool followSpoken = false)
    {
        std::optional<SpeechResult> result;
        transcriber->transcribe(jfkPath(), language, variant, followSpoken, [&](const SpeechResult& r) { result = r; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(SpeechResult::otherFailure(QStringLiteral("no answer")));
    }

    whisper::Expected<LocalTranscriber::Kit> warm(LocalModelVariant variant)
    {
        std::optional<whisper::Expected<LocalTranscriber::Kit>> result;
        transcriber->warmUp(variant, [&](const whisper::Expected<LocalTranscriber::Kit>& kit) { result = kit; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(whisper::makeError(QStringLiteral("no answer")));
    }

    // Only advanced by hand, so the idle unload happens exactly when a test moves this clock.
    test::ManualClock clock;
    std::shared_ptr<Script> script = std::make_shared<Script>();
    // Atomic because the loader runs on the transcriber's worker thread.
    std::atomic<int> loads{0};
    std::mutex configurationsMutex;
    std::vector<RecognizerConfiguration> configurations;
    std::optional<QString> loadError; // set before a load starts
    // Open by default, so loads finish at once unless a test closes it.
    std::atomic<bool> loadGate{true};
    QList<LocalModelVariant> installed{LocalModelVariant::turbo, LocalModelVariant::accurate};
    QStringList vocabularyAsked;
    QStringList terms;
    test::LogCapture log;
    // The dependencies, in order: the clock, the loader, the installed check, the standard
    // configuration builder, and the vocabulary source.
    std::unique_ptr<LocalTranscriber> transcriber = std::make_unique<LocalTranscriber>(LocalTranscriber::Dependencies{
        clock,
        [this](const RecognizerConfiguration& configuration) -> whisper::Expected<std::shared_ptr<OnDeviceRecognizer>> {
            // Counted before the gate, so a test can see a load has started while it is still
            // held.
            ++loads;
            {
                std::lock_guard lock(configurationsMutex);
                configurations.push_back(configuration);
            }
            // A slow load: it ends when the test opens the gate (bounded, so a fault cannot hang the run).
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!loadGate.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            // loadError is read after the gate opens, so a test can set it before a load begins.
            if (loadError)
                return whisper::makeError(*loadError);
            // Each load makes a new recognizer over the same script, so kits from two loads
            // differ.
            return std::shared_ptr<OnDeviceRecognizer>(std::make_shared<ScriptedRecognizer>(script));
        },
        [this](LocalModelVariant variant) { return installed.contains(variant); },
        LocalTranscriber::Dependencies::standard().configuration,
        [this](const QString& language) {
            vocabularyAsked.append(language);
            return terms;
        },
    });
};

TEST_F(LocalTranscriberTest, MissingVariantFailsAsModelMissingWithoutLoading)
{
    // Turbo, the variant run() asks for, is not installed.
    installed = {LocalModelVariant::accurate};
    const SpeechResult result = run();
    ASSERT_TRUE(result.error().has_value());
    EXPECT_EQ(result.error()->kind(), SpeechError::Kind::modelMissing);
    EXPECT_EQ(result.description(), SpeechError::modelMissing().description());
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(transcriber->isLoaded());
    EXPECT_FALSE(transcriber->isUnloadPending());
}

TEST_F(LocalTranscriberTest, TakesShareOneLoadUntilTheModelIsIdleFor180Seconds)
{
    // The three segments join to "hello world" because the trimmed repeat is dropped.
    script->answers = {segments({"hello", " hello ", "world"})};
    EXPECT_EQ(run().transcript(), QStringLiteral("hello world"));
    // Still within the 180 s idle period, so the second take reuses the first load.
    clock.advance(100s);
    EXPECT_EQ(run().transcript(), QStringLiteral("hello world"));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(script->calls, 2);

    // The second take restarted the idle period.
    clock.advance(179s);
    EXPECT_TRUE(transcriber->isLoaded());
    // The second take ran at t = 100 s: at t = 279 s the model is still loaded, and at t = 280 s
    // the 180 s idle period ends.
    clock.advance(1s);
    EXPECT_FALSE(transcriber->isLoaded());
    EXPECT_EQ(transcriber->loadedVariant(), std::nullopt);
    EXPECT_FALSE(transcriber->isUnloadPending());

    // A take after the idle unload loads the model again.
    EXPECT_TRUE(run().isSuccess());
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(transcriber->isLoaded());
}

TEST_F(LocalTranscriberTest, LoadsTheVariantsInstalledFolderAndNeverDownloads)
{
    ASSERT_TRUE(warm(LocalModelVariant::accurate).ok());
    std::lock_guard lock(configurationsMutex);
    ASSERT_EQ(configurations.size(), 1u);
    const RecognizerConfiguration& configuration = configurations.front();
    EXPECT_EQ(configuration.modelFolder, LocalModel::folder(LocalModelVariant::accurate));
    // The model name is the variant's repository path, which is empty.
    EXPECT_EQ(configuration.modelName, LocalModelVariants::repoPath(LocalModelVariant::accurate));
    EXPECT_EQ(configuration.modelRepository, ModelHub::shared().repository(LocalModelVariant::accurate));
    EXPECT_EQ(configuration.downloadBase, LocalModel::baseDirectory());
    EXPECT_TRUE(configuration.modelFolder.startsWith(configuration.downloadBase + u'/'));
    EXPECT_TRUE(configuration.load);
    // The configuration loads from the installed folder only; it never downloads or prewarms.
    EXPECT_FALSE(configuration.download);
    EXPECT_FALSE(configuration.prewarm);
    EXPECT_FALSE(configuration.verbose);
}

TEST_F(LocalTranscriberTest, WarmUpLoadsOnceWithoutStartingTheIdleTimer)
{
    // Two warm-ups while loading share the load; a warm-up of a loaded variant reuses it.
    std::optional<whisper::Expected<LocalTranscriber::Kit>> first;
    std::optional<whisper::Expected<LocalTranscriber::Kit>> second;
    transcriber->warmUp(LocalModelVariant::turbo, [&](const auto& kit) { first = kit; });
    transcriber->warmUp(LocalModelVariant::turbo, [&](const auto& kit) { second = kit; });
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }));
    ASSERT_TRUE(first->ok() && second->ok());
    EXPECT_EQ(first->value(), second->value());
    const auto again = warm(LocalModelVariant::turbo);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), first->value());
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(transcriber->loadedVariant(), LocalModelVariant::turbo);

    // A warm-up never starts the idle timer, so even an hour later nothing is released.
    clock.advance(1h);
    EXPECT_TRUE(transcriber->isLoaded());
    EXPECT_FALSE(transcriber->isUnloadPending());
}

TEST_F(LocalTranscriberTest, OtherVariantOrUnloadReleasesTheModel)
{
    ASSERT_TRUE(run().isSuccess());
    // A finished take starts the idle timer.
    ASSERT_TRUE(transcriber->isUnloadPending());

    // Warming a different variant replaces the loaded model, which costs a second load.
    ASSERT_TRUE(warm(LocalModelVariant::accurate).ok());
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(transcriber->loadedVariant(), LocalModelVariant::accurate);

    // unload drops the model and its pending timer, so the next take loads again.
    transcriber->unload();
    EXPECT_FALSE(transcriber->isLoaded());
    EXPECT_FALSE(transcriber->isUnloadPending());
    ASSERT_TRUE(run(QStringLiteral("en-US"), LocalModelVariant::accurate).isSuccess());
    EXPECT_EQ(loads, 3);
}

TEST_F(LocalTranscriberTest, UnloadWhileLoadingKeepsNothingButServesTheWaitingTake)
{
    // With the gate closed, the load stays in progress until the test opens it.
    loadGate = false;
    std::optional<SpeechResult> result;
    transcriber->transcribe(jfkPath(), QStringLiteral("en-US"), LocalModelVariant::turbo, false,
                            [&](const SpeechResult& r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return loads == 1; }));
    transcriber->unload();
    loadGate = true;
    // The waiting take is still answered from the model that just loaded, but that model is not
    // kept.
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->transcript(), QStringLiteral("hello"));
    EXPECT_FALSE(transcriber->isLoaded());
}

TEST_F(LocalTranscriberTest, IdleReleaseDuringALoadKeepsTheNewModel)
{
    // The first take loads turbo and starts its idle timer.
    ASSERT_TRUE(run().isSuccess());
    loadGate = false;
    std::optional<whisper::Expected<LocalTranscriber::Kit>> kit;
    std::optional<LocalModelVariant> heldWhenReady;
    transcriber->warmUp(LocalModelVariant::accurate, [&](const auto& k) {
        kit = k;
        heldWhenReady = transcriber->loadedVariant();
    });
    // Another variant is asked for while this one loads: it waits for the load, then replaces it.
    std::optional<whisper::Expected<LocalTranscriber::Kit>> other;
    transcriber->warmUp(LocalModelVariant::turbo, [&](const auto& k) { other = k; });
    ASSERT_TRUE(test::waitUntil([&] { return loads == 2; }));
    EXPECT_FALSE(transcriber->isLoaded()); // the turbo model went first
    // The idle period passes while accurate is loading, but it must not release the model that is
    // arriving.
    clock.advance(LocalTranscriber::idleUnloadSeconds);
    loadGate = true;
    ASSERT_TRUE(test::waitUntil([&] { return kit.has_value(); }));
    ASSERT_TRUE(kit->ok());
    // When its callback runs, the warmed variant is the loaded one.
    EXPECT_EQ(heldWhenReady, LocalModelVariant::accurate);
    ASSERT_TRUE(test::waitUntil([&] { return other.has_value(); }));
    ASSERT_TRUE(other->ok());
    // Turbo waited for the accurate load and then replaced it: a third load with a different kit.
    EXPECT_EQ(loads, 3);
    EXPECT_NE(kit->value(), other->value());
    EXPECT_EQ(transcriber->loadedVariant(), LocalModelVariant::turbo);
}

TEST_F(LocalTranscriberTest, PromptIsBuiltFromTheLanguagesTermsAndCachedPerBaseLanguage)
{
    terms = {QStringLiteral("Kubernetes"), QStringLiteral("PostgreSQL")};
    ASSERT_TRUE(run(QStringLiteral("fa-IR")).isSuccess());
    const std::vector<int> expected = LocalTranscriber::promptTokens(vocabulary(), LocalTranscriber::promptText(terms));
    // The two terms push the prompt past 60 tokens, so the cached prompt is the trimmed one.
    ASSERT_EQ(expected.size(), 60u);
    ASSERT_EQ(script->seen().size(), 1u);
    EXPECT_EQ(script->seen()[0].promptTokens, expected);
    EXPECT_EQ(script->seen()[0].language, std::optional<QString>(QStringLiteral("fa")));
    EXPECT_EQ(transcriber->cachedPrompt(QStringLiteral("fa")), std::optional(expected));
    EXPECT_EQ(vocabularyAsked, QStringList{QStringLiteral("fa-IR")});

    // Another code of the same base language, later term edits, an unload: the first prompt stays.
    terms = {QStringLiteral("Docker")};
    // Unloading the model does not clear the prompt cache.
    transcriber->unload();
    ASSERT_TRUE(run(QStringLiteral("fa-AF"), LocalModelVariant::accurate).isSuccess());
    EXPECT_EQ(script->seen()[1].promptTokens, expected);
    // fa-AF shares the base language "fa", so the cached prompt is reused and the vocabulary is
    // not asked again.
    EXPECT_EQ(vocabularyAsked, QStringList{QStringLiteral("fa-IR")});

    // Another base language gets its own prompt.
    terms = {};
    ASSERT_TRUE(run(QStringLiteral("en-US")).isSuccess());
    EXPECT_EQ(script->seen()[2].promptTokens, LocalTranscriber::promptTokens(vocabulary(), LocalTranscriber::promptText({})));
    EXPECT_EQ(vocabularyAsked, (QStringList{QStringLiteral("fa-IR"), QStringLiteral("en-US")}));
}

TEST_F(LocalTranscriberTest, ModelWithoutTokenizerDecodesWithoutPromptAndCachesNothing)
{
    // Without a tokenizer no prompt is built, so an empty result has no primed decode to retry.
    script->withTokenizer = false;
    script->answers = {segments({})};
    EXPECT_EQ(run().transcript(), QString());
    ASSERT_EQ(script->seen().size(), 1u); // no prompt, so no retry
    EXPECT_TRUE(script->seen()[0].promptTokens.empty());
    EXPECT_EQ(transcriber->cachedPrompt(QStringLiteral("en")), std::nullopt);
    EXPECT_TRUE(vocabularyAsked.isEmpty());
    EXPECT_FALSE(log.texts().contains(retryLine));
}

TEST_F(LocalTranscriberTest, EmptyPrimedDecodeIsRetriedOnceWithoutThePrompt)
{
    struct Case {
        const char* name;
        std::vector<QStringList> answers;
        QString expected;
        size_t decodes;
    };
    const Case cases[] = {
        {"primed text stands", {{"primed"}, {"plain"}}, "primed", 1},
        {"empty primed, plain text", {{}, {"plain"}}, "plain", 2},
        {"blank segments count as empty", {{" ", "\n"}, {"plain"}}, "plain", 2},
        {"both empty", {{}, {}}, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(script->mutex);
            script->answers.clear();
            for (const QStringList& answer : c.answers)
                script->answers.push_back(segments(answer));
            // Resetting calls makes the answer index start again at the first answer.
            script->calls = 0;
            script->decodes.clear();
        }
        log.clear();
        const SpeechResult result = run();
        ASSERT_TRUE(result.isSuccess());
        EXPECT_EQ(result.transcript(), c.expected);
        const auto seen = script->seen();
        ASSERT_EQ(seen.size(), c.decodes);
        // The first decode always carries the prompt; the retry, when there is one, drops it and
        // keeps the language.
        EXPECT_FALSE(seen[0].promptTokens.empty());
        // One log line per retry: none when the primed text stands, one otherwise.
        EXPECT_EQ(log.texts().count(retryLine), qsizetype(c.decodes - 1));
        if (c.decodes == 2) {
            EXPECT_TRUE(seen[1].promptTokens.empty());
            EXPECT_EQ(seen[1].language, seen[0].language);
        }
    }
}

TEST_F(LocalTranscriberTest, FollowingTheSpokenLanguageDetectsInsteadOfForcing)
{
    ASSERT_TRUE(run(QStringLiteral("cmn-Hans-CN"), LocalModelVariant::turbo, true).isSuccess());
    ASSERT_TRUE(run(QStringLiteral("cmn-Hans-CN"), LocalModelVariant::turbo, false).isSuccess());
    const auto seen = script->seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].language, std::nullopt);
    EXPECT_TRUE(seen[0].detectLanguage);
    EXPECT_EQ(seen[1].language, std::optional<QString>(QStringLiteral("cmn")));
    EXPECT_FALSE(seen[1].detectLanguage);
    // Both decodes were given the take's path.
    EXPECT_EQ(script->paths, (std::vector<QString>{jfkPath(), jfkPath()}));
}

TEST_F(LocalTranscriberTest, FailuresArePassedOnUnchanged)
{
    // A decode failure starts the idle timer and keeps the model.
    script->answers = {whisper::makeError(QStringLiteral("The model does not know the language \"xx\""))};
    // The description is passed on as the recognizer gave it, with no typed SpeechError.
    SpeechResult result = run();
    EXPECT_EQ(result.description(), QStringLiteral("The model does not know the language \"xx\""));
    EXPECT_FALSE(result.error().has_value());
    EXPECT_EQ(script->calls, 1);
    EXPECT_TRUE(transcriber->isUnloadPending());
    EXPECT_TRUE(transcriber->isLoaded());

    // A load failure leaves nothing loaded and no timer.
    transcriber->unload();
    // The error stays set, so the warm-up at the end fails too.
    loadError = QStringLiteral("config.json: d_model is missing");
    result = run();
    EXPECT_EQ(result.description(), QStringLiteral("config.json: d_model is missing"));
    EXPECT_FALSE(transcriber->isLoaded());
    EXPECT_FALSE(transcriber->isUnloadPending());
    // A failed load never reaches the recognizer, so the decode count stays at 1.
    EXPECT_EQ(script->calls, 1);
    EXPECT_FALSE(warm(LocalModelVariant::turbo).ok());
}

TEST_F(LocalTranscriberTest, CancellingStopsTheDecodeAndReportsTheCancellation)
{
    script->holdUntilCancelled = true;
    std::optional<SpeechResult> result;
    const LocalTranscriber::Cancel cancel = transcriber->transcribe(
        jfkPath(), QStringLiteral("en-US"), LocalModelVariant::turbo, false, [&](const SpeechResult& r) { result = r; });
    // Waits until the decode is under way before cancelling it.
    ASSERT_TRUE(test::waitUntil([&] { return script->seen().size() == 1; }));
    cancel();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isCancelled());
    // The held decode saw the request to stop, and nothing was retried.
    ASSERT_TRUE(test::waitUntil([&] { return transcriber->isUnloadPending(); }));
    EXPECT_EQ(script->seen().size(), 1u);
    EXPECT_FALSE(log.texts().contains(retryLine));
    cancel(); // harmless once ended

    // Cancelled before it starts: nothing loads.
    transcriber->unload();
    result.reset();
    // The returned Cancel is called at once, before any work starts, so no load follows the
    // earlier one.
    transcriber->transcribe(jfkPath(), QStringLiteral("en-US"), LocalModelVariant::turbo, false,
                            [&](const SpeechResult& r) { result = r; })();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isCancelled());
    EXPECT_EQ(loads, 1);
}

TEST_F(LocalTranscriberTest, SpeechServiceTranscribesWarmsUpAndCancelsThroughTheEngine)
{
    resetStores();
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));
    const Endpoints endpoints{nowhere, QStringLiteral("key"), nowhere, nowhere};
    ModelCatalog catalog(clock, endpoints);
    ProviderSettings settings(catalog);
    LocalOnDeviceEngine engine(*transcriber);
    SpeechService service({clock, endpoints, IdleInhibitor::logind(), engine, settings, HttpLimits{}});
    // A take on the shared recording in en-US for the local provider.
    const SpeechRequest request{jfkPath(), QStringLiteral("en-US"), SpeechProvider::local, QString(), QString(), false};

    // The warm-up at take start loads the chosen variant (turbo by default).
    service.prewarm(SpeechProvider::local);
    ASSERT_TRUE(test::waitUntil([&] { return transcriber->isLoaded(); }));
    EXPECT_EQ(transcriber->loadedVariant(), LocalModelVariant::turbo);

    std::optional<SpeechResult> result;
    service.transcribe(request, [&](const SpeechResult& r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->transcript(), QStringLiteral("hello"));
    EXPECT_EQ(loads, 1);

    script->holdUntilCancelled = true;
    result.reset();
    const QPointer<SpeechJob> running = service.transcribe(request, [&](const SpeechResult& r) { result = r; });
    // The second decode seen is this take's; the first was the take before it.
    ASSERT_TRUE(test::waitUntil([&] { return script->seen().size() == 2; }));
    running->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isCancelled());
    ASSERT_TRUE(test::waitUntil([&] { return transcriber->isUnloadPending(); }));
    EXPECT_EQ(script->seen().size(), 2u);

    // A variant that is not installed is not warmed up.
    transcriber->unload();
    // With nothing installed, the next prewarm must not load. processEvents lets any queued work
    // run before the count is checked.
    installed = {};
    service.prewarm(SpeechProvider::local);
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 1);
}

// --- The transcriber over generated Whisper checkpoints -------------------------------------

class GeneratedModelTest : public ::testing::Test {
protected:
    // The F16 checkpoint is generated once for the suite and shared by every test;
    // TearDownTestSuite deletes it.
    static void SetUpTestSuite()
    {
        checkpoint = new QTemporaryDir;
        whisper::test::CheckpointLayout layout;
        layout.dtype = whisper::DType::F16;
        const QString error = whisper::test::writeCheckpoint(checkpoint->path(), layout);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    static void TearDownTestSuite() { delete checkpoint; }

    // Resetting the stores also removes every installed model folder, so each test installs what
    // it needs.
    void SetUp() override { resetStores(); }

    // Copies the checkpoint into the variant's folder; with `complete` the installation marker too.
    static void install(LocalModelVariant variant, bool complete = true)
    {
        const QDir folder(LocalModel::folder(variant));
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        for (const QString& name : QDir(checkpoint->path()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QDir(checkpoint->path()).filePath(name), folder.filePath(name)));
        if (complete) {
            QFile marker(folder.filePath(QStringLiteral(".complete")));
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
    }

    // The standard dependencies, except that each load is counted before going to the real Whisper
    // loader.
    LocalTranscriber::Dependencies counting()
    {
        LocalTranscriber::Dependencies dependencies = LocalTranscriber::Dependencies::standard();
        return {clock,
                [this](const RecognizerConfiguration& configuration) {
                    ++loads;
                    return loadWhisperRecognizer(configuration);
                },
                dependencies.isInstalled, dependencies.configuration, dependencies.vocabulary};
    }

    SpeechResult run(LocalTranscriber& transcriber, bool followSpoken)
    {
        std::optional<SpeechResult> result;
        transcriber.transcribe(jfkPath(), QStringLiteral("en-US"), LocalModelVariant::turbo, followSpoken,
                               [&](const SpeechResult& r) { result = r; });
        // Real decodes of the generated model get up to 120 s.
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 120s));
        return result.value_or(SpeechResult::otherFailure(QStringLiteral("no answer")));
    }

    static inline QTemporaryDir* checkpoint = nullptr;
    test::ManualClock clock;
    std::atomic<int> loads{0};
};

TEST_F(GeneratedModelTest, TranscribesTakesWithOneLoadAndReleasesItWhenIdle)
{
    install(LocalModelVariant::turbo);
    LocalTranscriber transcriber(counting());
    const SpeechResult forced = run(transcriber, false);
    ASSERT_TRUE(forced.isSuccess()) << forced.description().toStdString();
    const SpeechResult detected = run(transcriber, true);
    ASSERT_TRUE(detected.isSuccess()) << detected.description().toStdString();
    EXPECT_EQ(loads, 1);
    // The English prompt was cached, trimmed to 60 tokens.
    EXPECT_EQ(transcriber.cachedPrompt(QStringLiteral("en"))->size(), 60u);

    clock.advance(LocalTranscriber::idleUnloadSeconds);
    EXPECT_FALSE(transcriber.isLoaded());
    ASSERT_TRUE(run(transcriber, false).isSuccess());
    EXPECT_EQ(loads, 2);
}

TEST_F(GeneratedModelTest, WarmUpLoadsAFolderWithoutItsMarker)
{
    // The folder is installed without its marker.
    install(LocalModelVariant::accurate, false);
    LocalTranscriber transcriber(counting());
    std::optional<whisper::Expected<LocalTranscriber::Kit>> kit;
    transcriber.warmUp(LocalModelVariant::accurate, [&](const auto& k) { kit = k; });
    ASSERT_TRUE(test::waitUntil([&] { return kit.has_value(); }, 60s));
    ASSERT_TRUE(kit->ok()) << kit->error().message.toStdString();
    EXPECT_NE(kit->value()->tokenizer(), nullptr);
    EXPECT_EQ(kit->value()->textContext(), 448);

    // ...but a take needs the marker.
    std::optional<SpeechResult> result;
    transcriber.transcribe(jfkPath(), QStringLiteral("en-US"), LocalModelVariant::accurate, false,
                           [&](const SpeechResult& r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    // The take is refused as a missing model even though the warm-up loaded it, and nothing more
    // is loaded.
    EXPECT_EQ(result->description(), SpeechError::modelMissing().description());
    EXPECT_EQ(loads, 1);
}

TEST_F(GeneratedModelTest, BrokenModelFailsWithADescription)
{
    install(LocalModelVariant::turbo);
    const QString weights = QDir(LocalModel::folder(LocalModelVariant::turbo)).filePath(QStringLiteral("model.safetensors"));
    QFile file(weights);
    // Cutting the weights to half their size makes the load fail.
    ASSERT_TRUE(file.resize(file.size() / 2));
    LocalTranscriber transcriber(counting());
    const SpeechResult result = run(transcriber, false);
    ASSERT_FALSE(result.isSuccess());
    EXPECT_FALSE(result.isCancelled());
    // The failure carries only a description, not a typed SpeechError.
    EXPECT_FALSE(result.error().has_value());
    EXPECT_FALSE(result.description().isEmpty());
    EXPECT_FALSE(transcriber.isLoaded());
    EXPECT_FALSE(transcriber.isUnloadPending());
}

struct CommandOutcome {
    int exitCode;
    QString out;
    QString err;
};

// Runs the command with its output and errors captured into strings and empty input. The streams
// are flushed so all text reaches the strings.
CommandOutcome transcribeCommand(const QStringList& arguments)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    cli::Io io{outStream, errStream, [] { return QByteArray(); }};
    const int code = cli::transcribe(arguments, io);
    outStream.flush();
    errStream.flush();
    return {code, out, err};
}

TEST_F(GeneratedModelTest, TranscribeCommandRunsOnDevice)
{
    // The command uses the process-wide transcriber; unloadAll and setShared(nullptr) at the end
    // leave no shared engine behind.
    OnDevice::install();
    const QStringList arguments{QStringLiteral("transcribe"), jfkPath(),
                                QStringLiteral("--provider"), QStringLiteral("local")};
    // SetUp removed every model, so the first run must fail.
    const CommandOutcome missing = transcribeCommand(arguments);
    EXPECT_EQ(missing.exitCode, 1);
    // On the command line the message also names the command that downloads the model.
    EXPECT_EQ(missing.err.trimmed(),
              SpeechError::modelMissing().description() + QStringLiteral(" Or run: velnora model download turbo."));

    install(LocalModelVariant::turbo);
    const CommandOutcome done = transcribeCommand(arguments + QStringList{QStringLiteral("--raw")});
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_TRUE(done.err.isEmpty()) << done.err.toStdString();
    EXPECT_TRUE(done.out.endsWith(u'\n'));
    // The shared transcriber keeps the model loaded after the command returns.
    EXPECT_TRUE(LocalTranscriber::shared().isLoaded());

    // A file at a rate no microphone has is refused, not resampled into an impossible buffer.
    QTemporaryDir dir;
    const QString tenHertz = dir.filePath(QStringLiteral("ten-hertz.flac"));
    // 10 Hz with 10 000 000 frames is 1 000 000 seconds of audio, refused by the 4000 to 384000 Hz
    // rate check.
    ASSERT_TRUE(test::writeFlac(tenHertz, 10, 1, 10'000'000));
    const CommandOutcome refused = transcribeCommand({QStringLiteral("transcribe"), tenHertz, QStringLiteral("--provider"),
                                                      QStringLiteral("local")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("ten-hertz.flac has a sample rate of 10 Hz; only 4000 to 384000 Hz can be transcribed")))
        << refused.err.toStdString();
    OnDevice::unloadAll();
    EXPECT_FALSE(LocalTranscriber::shared().isLoaded());
    OnDeviceEngine::setShared(nullptr);
}

} // namespace
