#pragma once

#include "desktop/MicrophonePermission.h"
#include "providers/SpeechError.h"
#include "providers/SpeechProvider.h"
#include "providers/SpeechService.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The narrow calls through which the controller reaches its neighbours.
namespace velnora {

class TakeRecorder {
public:
    // The finished file and how much audio it holds, or why there is none.
    struct Stopped {
        QString file;
        QString error;
        std::chrono::milliseconds audio{};
    };

    virtual ~TakeRecorder() = default;
    // Opens the microphone ahead of a possible take, keeping what it hears in memory only;
    // start() then begins with it, discardPending() drops it.
    virtual void listen() = 0;
    // Discards any pending file, then captures; the failure's description, if any.
    virtual std::optional<QString> start() = 0;
    virtual Stopped stop() = 0;
    virtual bool isRecording() const = 0;
    // After start: what the user should hear about the input the take records from, at most once
    // per cause (the chosen microphone is absent and the default one stands in).
    virtual std::optional<QString> takeInputNotice() = 0;
    virtual void discardPending() = 0;
};

class TakeCues {
public:
    virtual ~TakeCues() = default;
    virtual void playStart() = 0;
    virtual void playStop() = 0;
    // The system alert that goes with every message.
    virtual void playAlert() = 0;
};

// The provider, model and key a take is transcribed with.
class ProviderChoice {
public:
    virtual ~ProviderChoice() = default;
    virtual SpeechProvider provider() const = 0;
    virtual QString model(SpeechProvider provider) const = 0;
    virtual QString key(SpeechProvider provider) const = 0;
    // Refreshes the provider's model list in the background when it is stale.
    virtual void refreshModelsIfStale(SpeechProvider provider, const QString& key) = 0;
};

// A running transcription; cancelling it ends it with the cancellation result.
class TranscriptionHandle {
public:
    virtual ~TranscriptionHandle() = default;
    virtual void cancel() = 0;
};

class TakeTranscriber {
public:
    virtual ~TakeTranscriber() = default;
    // Warms the path to the provider in the background; returns at once.
    virtual void prewarm(SpeechProvider provider) = 0;
    // `done` runs on the main thread, once, unless the handle is cancelled first.
    virtual std::unique_ptr<TranscriptionHandle> transcribe(const SpeechRequest& request,
                                                            std::function<void(const SpeechResult&)> done) = 0;
};

class TakeTypist {
public:
    virtual ~TakeTypist() = default;
    // `done` gets the failure's message, or nothing once the whole text is typed.
    virtual void type(const QString& text, std::function<void(std::optional<QString>)> done) = 0;
};

} // namespace velnora
