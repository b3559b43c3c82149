#pragma once

#include "core/controller/DictationPorts.h"

namespace velnora {

class AudioRecorder;
class FeedbackSettings;
class ModelCatalog;
class ProviderSettings;
class SoundPlayer;
class SpeechService;
class TextInjector;

// The controller's neighbours as the running application has them.

class RecorderPort final : public TakeRecorder {
public:
    explicit RecorderPort(AudioRecorder& recorder) : m_recorder(recorder) { }
    std::optional<QString> start() override;
    Stopped stop() override;
    void listen() override;
    bool isRecording() const override;
    void discardPending() override;
    std::optional<QString> takeInputNotice() override;

private:
    AudioRecorder& m_recorder;
};

class CuePort final : public TakeCues {
public:
    CuePort(FeedbackSettings& feedback, SoundPlayer& player) : m_feedback(feedback), m_player(player) { }
    void playStart() override;
    void playStop() override;
    void playAlert() override;

private:
    FeedbackSettings& m_feedback;
    SoundPlayer& m_player;
};

class ProviderPort final : public ProviderChoice {
public:
    ProviderPort(ProviderSettings& settings, ModelCatalog& catalog) : m_settings(settings), m_catalog(catalog) { }
    SpeechProvider provider() const override;
    QString model(SpeechProvider provider) const override;
    QString key(SpeechProvider provider) const override;
    void refreshModelsIfStale(SpeechProvider provider, const QString& key) override;

private:
    ProviderSettings& m_settings;
    ModelCatalog& m_catalog;
};

class SpeechPort final : public TakeTranscriber {
public:
    explicit SpeechPort(SpeechService& service) : m_service(service) { }
    void prewarm(SpeechProvider provider) override;
    std::unique_ptr<TranscriptionHandle> transcribe(const SpeechRequest& request,
                                                    std::function<void(const SpeechResult&)> done) override;

private:
    SpeechService& m_service;
};

class TypistPort final : public TakeTypist {
public:
    explicit TypistPort(TextInjector& injector) : m_injector(injector) { }
    void type(const QString& text, std::function<void(std::optional<QString>)> done) override;

    // Runs before each text is typed and calls its argument when typing may go ahead: the
    // interface uses it to take its own windows out of the text's way.
    std::function<void(std::function<void()>)> beforeTyping;

private:
    TextInjector& m_injector;
};

// The sound server's answer to a record stream on the default source. With no server or
// no source there is nothing to grant: the take goes ahead and the recorder says what is missing.
class SoundServerMicrophone final : public MicrophonePermission {
public:
    MicrophoneStatus status() const override;
    void request() override { }
};

} // namespace velnora
