/*
 * Builds the live dictation: small port adapters wrap the real recorder, feedback, provider
 * settings, speech service and text injector, and the controller is built from them. Members
 * initialize in declaration order, with the controller last, so every port and the indicator exist
 * before it takes references to them.
 */
#include "core/controller/LiveDictation.h"

#include "core/audio/FeedbackSettings.h"
#include "core/audio/MicrophoneChoice.h"
#include "core/audio/SoundPlayer.h"
#include "providers/ModelCatalog.h"
#include "providers/ProviderSettings.h"
#include "providers/SpeechService.h"
#include "text/TermStore.h"

namespace velnora {

LiveDictation::LiveDictation(const DictationServices& s)
    : m_recorderPort(m_recorder)
    , m_cues(s.feedback, s.player)
    , m_providers(s.providers, s.catalog)
    , m_speech(s.speech)
    , m_injector(s.textSink, s.clock)
    , m_typist(m_injector)
    , m_indicator(s.clock, m_measurer)
    , m_controller(DictationNeighbours{s.clock, s.keyboard, m_microphone, m_recorderPort, m_cues, m_providers, m_speech,
                                       m_typist, m_indicator, s.terms})
{
    // The recorder follows the chosen input device now and on every change; the controller is the
    // connection's context, so the connection ends with it.
    MicrophoneChoice* microphones = &s.microphones;
    m_recorder.setInputDevice(microphones->inputDevice());
    QObject::connect(microphones, &MicrophoneChoice::inputDeviceChanged, &m_controller,
                     [this, microphones] { m_recorder.setInputDevice(microphones->inputDevice()); });
}

// Delegates with the system clock and the shared instances.
LiveDictation::LiveDictation(KeyboardBackend& keyboard, TextSink& textSink)
    : LiveDictation(DictationServices{Clock::system(), keyboard, textSink, SpeechService::shared(), ProviderSettings::shared(),
                                      ModelCatalog::shared(), FeedbackSettings::shared(), SoundPlayer::shared(),
                                      TermStore::shared(), MicrophoneChoice::shared()})
{
}

} // namespace velnora
