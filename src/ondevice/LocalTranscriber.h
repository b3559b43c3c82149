#pragma once

#include "common/Clock.h"
#include "ondevice/OnDeviceRecognizer.h"
#include "providers/LocalModelVariant.h"
#include "providers/SpeechError.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace velnora {

class TermStore;

// Transcribes on-device takes with at most one loaded model, kept from take to take and
// released after idleUnloadSeconds without a transcription. Lives on the main thread, where
// its state is touched and settings are read; loading and decoding run one at a time on its
// own worker thread, whose results come back to the main thread as queued calls.
class LocalTranscriber final : public QObject {
    Q_OBJECT
public:
    using Kit = std::shared_ptr<OnDeviceRecognizer>;
    using WarmUpDone = std::function<void(const whisper::Expected<Kit>&)>;
    using Done = std::function<void(const SpeechResult&)>;
    // Ends a running transcription as cancelled. Main thread; harmless once it has ended.
    using Cancel = std::function<void()>;

    struct Dependencies {
        Clock& clock;
        // Called on the worker thread.
        RecognizerLoader load;
        // The rest are called on the main thread.
        std::function<bool(LocalModelVariant)> isInstalled;
        std::function<RecognizerConfiguration(LocalModelVariant)> configuration;
        // The terms that extend the prompt for a language code.
        std::function<QStringList(const QString& language)> vocabulary;

        // The system clock, the Whisper engine, the installed model folders and the shared term store.
        static Dependencies standard();
    };

    static constexpr std::chrono::seconds idleUnloadSeconds{180};
    static constexpr int promptCharacterLimit = 420;
    static constexpr int promptTokenLimit = 60;

    explicit LocalTranscriber(Dependencies dependencies, QObject* parent = nullptr);
    ~LocalTranscriber() override;
    static LocalTranscriber& shared();

    // Makes sure `variant` is loaded (another loaded variant is released first) and reports the
    // recognizer or the load error, from the event loop. Does not test the completion marker
    // and does not start the idle timer.
    void warmUp(LocalModelVariant variant, WarmUpDone done = {});
    // Calls `done` once, from the event loop: the transcript (possibly empty); modelMissing
    // when the variant is not installed; a load or decode error's own description; or the
    // cancellation.
    Cancel transcribe(const QString& fileName, const QString& language, LocalModelVariant variant, bool followSpoken,
                      Done done);
    // Cancels the idle timer and releases the model now; the next warm-up loads from disk.
    void unload();

    bool isLoaded() const { return m_pipeline != nullptr; }
    std::optional<LocalModelVariant> loadedVariant() const { return m_loadedVariant; }
    bool isUnloadPending() const;
    bool isInstalled(LocalModelVariant variant) const { return m_deps.isInstalled(variant); }
    // The conditioning prompt cached for a base language code, if one was built.
    std::optional<std::vector<int>> cachedPrompt(const QString& baseLanguage) const;

    // The prompt text: the built-in term list, extended by `vocabulary` in order while it
    // stays within promptCharacterLimit characters.
    static QString promptText(const QStringList& vocabulary);
    // `text` encoded, keeping only its last promptTokenLimit tokens.
    static std::vector<int> promptTokens(const whisper::Tokenizer& tokenizer, const QString& text);
    // The typed forms of a customised language's rules, in list order; nothing otherwise.
    static QStringList promptVocabulary(const TermStore& store, const QString& language);
    // The options of every decode.
    static whisper::DecodingOptions decodingOptions(const QString& language, bool followSpoken,
                                                    const std::optional<std::vector<int>>& prompt, int textContext);
    // Trimmed segment texts without empty ones and repeats, joined by single spaces.
    static QString joinSegments(const std::vector<whisper::Segment>& segments);

private:
    struct Load;
    struct Take;
    using Decoded = whisper::Expected<QString>;

    void loaded(const std::shared_ptr<Load>& load, const whisper::Expected<Kit>& result);
    void release();
    void scheduleUnload();
    void start(const std::shared_ptr<Take>& take);
    void decode(const std::shared_ptr<Take>& take, bool primed);
    void decoded(const std::shared_ptr<Take>& take, bool primed, const Decoded& result);
    static void finish(const std::shared_ptr<Take>& take, const SpeechResult& result);
    std::optional<std::vector<int>> conditioningPrompt(const QString& language, const Kit& kit);
    // Runs `work` on the worker thread, then `then` with its result on this object's thread.
    template <typename Result>
    void offload(std::function<Result()> work, std::function<void(const Result&)> then);

    Dependencies m_deps;
    Kit m_pipeline;
    std::optional<LocalModelVariant> m_loadedVariant;
    // The idle release; one-shot, restarted by every transcription.
    std::unique_ptr<Timer> m_unloadTimer;
    QHash<QString, std::vector<int>> m_promptCache;
    std::shared_ptr<Load> m_loading;
    std::list<std::pair<LocalModelVariant, WarmUpDone>> m_deferred;
    // Raised by unload(), so a load that was running meanwhile is not kept.
    quint64 m_releases = 0;
    std::vector<std::weak_ptr<Take>> m_takes;
    QThreadPool m_worker;
};

} // namespace velnora
