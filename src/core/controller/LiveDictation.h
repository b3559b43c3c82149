#pragma once

#include "core/audio/AudioRecorder.h"
#include "core/controller/AppController.h"
#include "core/controller/LiveNeighbours.h"
#include "core/indicator/FontTextMeasurer.h"
#include "core/indicator/RecordingIndicator.h"
#include "desktop/TextInjector.h"

namespace velnora {

class FeedbackSettings;
class KeyboardBackend;
class MicrophoneChoice;
class ModelCatalog;
class ProviderSettings;
class SoundPlayer;
class SpeechService;
class TermStore;
class TextSink;

// The services a running dictation is made of.
struct DictationServices {
    Clock& clock;
    KeyboardBackend& keyboard;
    TextSink& textSink;
    SpeechService& speech;
    ProviderSettings& providers;
    ModelCatalog& catalog;
    FeedbackSettings& feedback;
    SoundPlayer& player;
    TermStore& terms;
    MicrophoneChoice& microphones;
};

// The controller with the real recorder, cues, providers, speech service and typing.
class LiveDictation {
public:
    explicit LiveDictation(const DictationServices& services);
    // The shared instances of everything but the keyboard and the text sink.
    LiveDictation(KeyboardBackend& keyboard, TextSink& textSink);

    AppController& controller() { return m_controller; }
    RecordingIndicator& indicator() { return m_indicator; }
    AudioRecorder& recorder() { return m_recorder; }
    MicrophonePermission& microphone() { return m_microphone; }
    TypistPort& typist() { return m_typist; }

private:
    AudioRecorder m_recorder;
    RecorderPort m_recorderPort;
    CuePort m_cues;
    ProviderPort m_providers;
    SpeechPort m_speech;
    TextInjector m_injector;
    TypistPort m_typist;
    SoundServerMicrophone m_microphone;
    FontTextMeasurer m_measurer;
    RecordingIndicator m_indicator;
    AppController m_controller;
};

} // namespace velnora
