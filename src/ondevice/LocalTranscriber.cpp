/*
 * Runs on-device transcriptions one request at a time, keeping at most one recognizer in memory
 * and loading or decoding on a single worker thread. transcribe() makes a Take and queues start().
 * start() checks the install, then warmUp() reuses or loads the model; concurrent requests for the
 * same variant share one Load, and other variants are deferred until it ends. The take's
 * conditioning prompt is built once per base language and cached. decode() runs on the worker, and
 * decoded() retries once without the prompt when a primed decode is empty, before finish() calls
 * `done` exactly once. m_releases counts unload() calls so that a load already running is dropped
 * rather than kept.
 */
#include "ondevice/LocalTranscriber.h"

#include "common/Log.h"
#include "ondevice/LocalModel.h"
#include "providers/ProviderSettings.h"
#include "text/LanguagePacks.h"
#include "text/TermStore.h"

#include <QTimer>

#include <atomic>

namespace velnora {
namespace {

// The built-in technical vocabulary every prompt starts with.
const QString& builtInPrompt()
{
    // Built on the first call and shared afterwards; promptText() appends the user's terms after
    // it.
    static const QString text = QStringLiteral(
        "email, file, folder, download, upload, password, account, login, browser, internet, update, install, laptop, "
        "software, project, meeting, deadline, feedback, report, server, database, API, token, code, bug, debug, "
        "deploy, build, test, commit, branch, merge");
    return text;
}

// Whitespace and line breaks, as the segment texts are trimmed.
QString trimmed(const QString& text) { return text.trimmed(); }

} // namespace

// One model load in flight. `releases` is m_releases as it stood when the load began; loaded()
// compares the two. Every waiter gets the result, whether or not it is kept.
struct LocalTranscriber::Load {
    LocalModelVariant variant;
    quint64 releases = 0;
    std::vector<WarmUpDone> waiters;
};

// One transcription request. The Cancel closure holds it weakly, while queued calls and worker
// callbacks hold it strongly. `cancelled` is its own shared_ptr so a worker job can keep polling
// it. `finished` makes every path after the first report a no-op.
struct LocalTranscriber::Take {
    QString fileName;
    QString language;
    LocalModelVariant variant = LocalModelVariant::turbo;
    bool followSpoken = false;
    Done done;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    Kit kit;
    std::optional<std::vector<int>> prompt;
    bool finished = false;
};

LocalTranscriber::Dependencies LocalTranscriber::Dependencies::standard()
{
    return Dependencies{
        Clock::system(),
        loadWhisperRecognizer,
        [](LocalModelVariant variant) { return LocalModel::isInstalled(variant); },
        [](LocalModelVariant variant) {
            // Built on the main thread at each warm-up, so `exact` follows the precision setting
            // in force when the load starts.
            RecognizerConfiguration configuration;
            configuration.modelName = LocalModelVariants::repoPath(variant);
            configuration.downloadBase = LocalModel::baseDirectory();
            configuration.modelRepository = ModelHub::shared().repository(variant);
            configuration.modelFolder = LocalModel::folder(variant);
            configuration.exact = !ProviderSettings::shared().fastOnDevice();
            return configuration;
        },
        [](const QString& language) { return promptVocabulary(TermStore::shared(), language); },
    };
}

LocalTranscriber::LocalTranscriber(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_unloadTimer(m_deps.clock.createTimer())
{
    // One job at a time: a load or a decode.
    m_worker.setMaxThreadCount(1);
}

LocalTranscriber::~LocalTranscriber()
{
    // Running decodes are told to stop, then the destructor blocks until the worker's current job
    // returns.
    for (const auto& weak : m_takes) {
        if (const auto take = weak.lock())
            take->cancelled->store(true);
    }
    m_worker.waitForDone();
}

LocalTranscriber& LocalTranscriber::shared()
{
    // Created on the first call and never deleted.
    static LocalTranscriber* transcriber = [] {
        auto* created = new LocalTranscriber(Dependencies::standard());
        // A model loaded in the other precision is released; the next take loads it afresh.
        connect(&ProviderSettings::shared(), &ProviderSettings::onDevicePrecisionChanged, created, &LocalTranscriber::unload);
        return created;
    }();
    return *transcriber;
}

template <typename Result>
void LocalTranscriber::offload(std::function<Result()> work, std::function<void(const Result&)> then)
{
    // The destructor waits for the worker, so `this` outlives every job; a result that arrives
    // after the object is gone is dropped with its queued call.
    m_worker.start([this, work = std::move(work), then = std::move(then)]() mutable {
        // `work` runs on the worker thread. The queued call runs `then` on this object's thread,
        // after the job itself has returned.
        auto result = std::make_shared<Result>(work());
        QMetaObject::invokeMethod(
            this, [result, then = std::move(then)] { then(*result); }, Qt::QueuedConnection);
    });
}

void LocalTranscriber::warmUp(LocalModelVariant variant, WarmUpDone done)
{
    // Already loaded: the answer still goes through the event loop, so `done` never runs inside
    // the caller's warmUp().
    if (m_pipeline && m_loadedVariant == variant) {
        if (done)
            QTimer::singleShot(0, this, [done = std::move(done), kit = m_pipeline] { done(kit); });
        return;
    }
    if (m_loading) {
        // One load at a time: the same variant shares it, another waits for it to end.
        if (m_loading->variant == variant)
            m_loading->waiters.push_back(std::move(done));
        else
            m_deferred.emplace_back(variant, std::move(done));
        return;
    }
    // The old model goes before the new one loads, so only one is ever in memory; if the new load
    // fails, none is loaded.
    release();
    auto load = std::make_shared<Load>();
    load->variant = variant;
    load->releases = m_releases;
    load->waiters.push_back(std::move(done));
    m_loading = load;
    // Only the loader and a copy of the configuration reach the worker; reading the settings stays
    // on the main thread.
    const RecognizerConfiguration configuration = m_deps.configuration(variant);
    offload<whisper::Expected<Kit>>([loader = m_deps.load, configuration] { return loader(configuration); },
                                    [this, load](const whisper::Expected<Kit>& result) { loaded(load, result); });
}

void LocalTranscriber::loaded(const std::shared_ptr<Load>& load, const whisper::Expected<Kit>& result)
{
    // Cleared before the waiters and the deferred requests run, so a replayed warmUp() starts a
    // new load instead of queueing behind this finished one.
    m_loading.reset();
    // An unload() while the model was loading (the user switched variants, say) means it is not
    // kept; those already waiting for it still get it.
    if (result && load->releases == m_releases) {
        m_pipeline = *result;
        m_loadedVariant = load->variant;
    }
    for (const WarmUpDone& waiter : load->waiters) {
        if (waiter)
            waiter(result);
    }
    // Moved out first because a replayed warmUp() can defer again. With turbo just loaded and
    // [accurate, turbo] deferred, accurate starts a load and turbo goes back into m_deferred.
    auto deferred = std::move(m_deferred);
    m_deferred.clear();
    for (auto& [variant, done] : deferred)
        warmUp(variant, std::move(done));
}

void LocalTranscriber::release()
{
    // Only this object's reference is dropped; takes and worker jobs that hold the kit keep it
    // alive until they are done.
    m_pipeline.reset();
    m_loadedVariant.reset();
}

void LocalTranscriber::scheduleUnload()
{
    // Restarting the timer cancels the pending release.
    m_unloadTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(idleUnloadSeconds), [this] { release(); });
}

void LocalTranscriber::unload()
{
    m_unloadTimer->stop();
    release();
    // Raised after the release, so every load that began before this call fails the check in
    // loaded().
    ++m_releases;
}

bool LocalTranscriber::isUnloadPending() const { return m_unloadTimer->isActive(); }

std::optional<std::vector<int>> LocalTranscriber::cachedPrompt(const QString& baseLanguage) const
{
    const auto found = m_promptCache.constFind(baseLanguage);
    if (found == m_promptCache.constEnd())
        return std::nullopt;
    return *found;
}

LocalTranscriber::Cancel LocalTranscriber::transcribe(const QString& fileName, const QString& language,
                                                      LocalModelVariant variant, bool followSpoken, Done done)
{
    auto take = std::make_shared<Take>();
    take->fileName = fileName;
    take->language = language;
    take->variant = variant;
    take->followSpoken = followSpoken;
    take->done = std::move(done);
    // Expired entries are pruned on each call, so the list only holds takes that are still
    // referenced.
    std::erase_if(m_takes, [](const std::weak_ptr<Take>& weak) { return weak.expired(); });
    m_takes.push_back(take);
    // Queued so `done` is never called from within transcribe() itself.
    QTimer::singleShot(0, this, [this, take] { start(take); });

    // The closure keeps neither the object nor the take alive, and does nothing once either is
    // gone or the take has finished.
    return [self = QPointer<LocalTranscriber>(this), weak = std::weak_ptr<Take>(take)] {
        const auto take = weak.lock();
        if (!self || !take || take->finished)
            return;
        // A running decode stops soon; the caller hears of the cancellation at once.
        take->cancelled->store(true);
        // Queued so `done` comes from the event loop. Later worker results find `finished` set and
        // report nothing more.
        QTimer::singleShot(0, self, [take] { finish(take, SpeechResult::cancelled()); });
    };
}

void LocalTranscriber::start(const std::shared_ptr<Take>& take)
{
    // Cancelled before the queued start ran: no load is started. The cancel has already reported.
    if (take->finished || take->cancelled->load())
        return;
    // The completion-marker check happens here; warmUp() itself loads whatever the configuration
    // points at.
    if (!m_deps.isInstalled(take->variant))
        return finish(take, SpeechResult::failure(SpeechError::modelMissing()));
    warmUp(take->variant, [this, take](const whisper::Expected<Kit>& kit) {
        if (!kit)
            return finish(take, SpeechResult::otherFailure(kit.error().message));
        if (take->finished) {
            // Cancelled while the model loaded: it stays for the idle period like after a take.
            scheduleUnload();
            return;
        }
        take->kit = *kit;
        // Without a tokenizer there is no prompt, so the first decode is unprimed and cannot be
        // retried.
        take->prompt = conditioningPrompt(take->language, take->kit);
        decode(take, take->prompt.has_value());
    });
}

void LocalTranscriber::decode(const std::shared_ptr<Take>& take, bool primed)
{
    const whisper::DecodingOptions options = decodingOptions(take->language, take->followSpoken,
                                                             primed ? take->prompt : std::nullopt, take->kit->textContext());
    offload<Decoded>(
        [kit = take->kit, path = take->fileName, options, cancelled = take->cancelled]() -> Decoded {
            auto segments = kit->transcribe(path, options, cancelled.get());
            if (!segments)
                return segments.error();
            return joinSegments(*segments);
        },
        [this, take, primed](const Decoded& result) { decoded(take, primed, result); });
}

void LocalTranscriber::decoded(const std::shared_ptr<Take>& take, bool primed, const Decoded& result)
{
    // A retry passes primed = false, so there is at most one. If the unprimed decode is also
    // empty, the take ends with empty text.
    if (!take->finished && result && result->isEmpty() && primed && !take->cancelled->load()) {
        log::info(QStringLiteral("primed decode was empty — retrying without the prompt"));
        return decode(take, false);
    }
    // The idle timer restarts after every decode, whether it succeeded, failed or was cancelled.
    scheduleUnload();
    // Checked before the result: a decode that completed after a cancel still reports the
    // cancellation, and finish() ignores it if the Cancel already did.
    if (take->cancelled->load())
        return finish(take, SpeechResult::cancelled());
    if (!result)
        return finish(take, SpeechResult::otherFailure(result.error().message));
    finish(take, SpeechResult::text(*result));
}

void LocalTranscriber::finish(const std::shared_ptr<Take>& take, const SpeechResult& result)
{
    if (take->finished)
        return;
    take->finished = true;
    // `done` is taken and cleared before the call, so whatever it captured is released and a
    // nested finish() finds nothing to call.
    Done done = std::move(take->done);
    take->done = nullptr;
    if (done)
        done(result);
}

std::optional<std::vector<int>> LocalTranscriber::conditioningPrompt(const QString& language, const Kit& kit)
{
    // The cache is keyed by base language, so codes with the same base share one prompt. The
    // vocabulary is read, with the full code, only when the prompt is first built.
    const QString key = LanguagePacks::base(language);
    if (const auto cached = cachedPrompt(key))
        return cached;
    const whisper::Tokenizer* tokenizer = kit->tokenizer();
    // Nothing is cached here, so a later take with a tokenizer still builds the prompt.
    if (!tokenizer)
        return std::nullopt;
    std::vector<int> tokens = promptTokens(*tokenizer, promptText(m_deps.vocabulary(language)));
    m_promptCache.insert(key, tokens);
    return tokens;
}

QString LocalTranscriber::promptText(const QStringList& vocabulary)
{
    QString text = builtInPrompt();
    for (const QString& term : vocabulary) {
        const QString longer = text + QStringLiteral(", ") + term;
        // Stops at the first term that does not fit, even when a later, shorter one would. A
        // result of exactly promptCharacterLimit characters is kept.
        if (longer.size() > promptCharacterLimit)
            break;
        text = longer;
    }
    return text;
}

std::vector<int> LocalTranscriber::promptTokens(const whisper::Tokenizer& tokenizer, const QString& text)
{
    std::vector<int> tokens = tokenizer.encode(text);
    if (tokens.size() > size_t(promptTokenLimit))
        tokens.erase(tokens.begin(), tokens.end() - promptTokenLimit);
    return tokens;
}

QStringList LocalTranscriber::promptVocabulary(const TermStore& store, const QString& language)
{
    QStringList terms;
    // Not customised: no terms, so the prompt is the built-in list alone.
    if (!store.isCustomised(language))
        return terms;
    for (const TermReplacement& rule : store.entries(language))
        terms.append(rule.typed);
    return terms;
}

whisper::DecodingOptions LocalTranscriber::decodingOptions(const QString& language, bool followSpoken,
                                                           const std::optional<std::vector<int>>& prompt, int textContext)
{
    whisper::DecodingOptions options;
    // When following the spoken language, no language is fixed and the engine detects it instead.
    options.language = followSpoken ? std::nullopt : std::optional<QString>(LanguagePacks::base(language));
    options.detectLanguage = followSpoken;
    options.promptTokens = prompt.value_or(std::vector<int>{});
    options.temperature = 0.0f;
    options.temperatureIncrement = 0.2f;
    options.maxFallbacks = 5;
    options.topK = 5;
    options.sampleLength = textContext;
    options.compressionRatioThreshold = 2.4f;
    options.logProbThreshold = -1.0f;
    options.firstTokenLogProbThreshold = -1.5f;
    options.noSpeechThreshold = 0.6f;
    options.suppressBlank = false;
    options.suppressTokens = {};
    options.windowClipSeconds = 1.0;
    return options;
}

QString LocalTranscriber::joinSegments(const std::vector<whisper::Segment>& segments)
{
    QStringList kept;
    for (const whisper::Segment& segment : segments) {
        const QString text = trimmed(segment.text);
        // Drops any repeated text, not only neighbours. For example, "Hello.", " Hello. ", "" and
        // "Bye" give "Hello. Bye".
        if (!text.isEmpty() && !kept.contains(text))
            kept.append(text);
    }
    return trimmed(kept.join(QLatin1Char(' ')));
}

} // namespace velnora
