/*
 * Drives a microphone level bar. setActive starts or ends a capture on the effective source, and
 * the capture's tap posts each buffer's peak back to this object, where heard turns it into a 0 to
 * 1 level and a silent flag. judge shows a muted or silent hint after hintDelay, or clears it at
 * once. Changes of the chosen device or of the server's sources restart the capture or update the
 * mute state.
 */
#include "core/audio/LevelMeter.h"

#include "core/audio/MicrophoneChoice.h"
#include "core/audio/MicrophoneTexts.h"

#include <algorithm>
#include <cmath>

namespace velnora {
namespace {

// About 20 ms at the usual rates: the bar follows speech without lagging.
constexpr std::size_t meterBufferFrames = 1024;

} // namespace

LevelMeter::LevelMeter(MicrophoneChoice& choice, Clock& clock, CaptureFactory createCapture, QObject* parent)
    : QObject(parent)
    , m_choice(choice)
    , m_createCapture(std::move(createCapture))
    , m_hintTimer(clock.createTimer())
{
    connect(&choice, &MicrophoneChoice::inputDeviceChanged, this, [this] {
        if (m_active) {
            end();
            begin();
        }
    });
    connect(&choice, &MicrophoneChoice::sourcesChanged, this, &LevelMeter::followSources);
}

LevelMeter::~LevelMeter() { end(); }

void LevelMeter::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        m_choice.refresh();
        begin();
    } else {
        end();
    }
    Q_EMIT activeChanged();
}

void LevelMeter::begin()
{
    if (!m_capture)
        m_capture = m_createCapture();
    const InputSource input = m_capture->findInput(m_choice.inputDevice());
    // Taken before the tap is installed. end and each later begin raise the counter, so peaks
    // still queued for this listening are then ignored.
    const quint64 listening = ++m_listening;
    m_capture->installTap(meterBufferFrames, [this, listening, channels = input.format.channels](const float* samples,
                                                                                                std::size_t frames) {
        float peak = 0;
        for (std::size_t i = 0; i < frames * std::size_t(channels); ++i)
            peak = std::max(peak, std::abs(samples[i]));
        // Posted as a queued call, so heard runs on this object's thread whichever thread calls
        // the tap.
        QMetaObject::invokeMethod(this, [this, listening, peak] { heard(listening, peak); }, Qt::QueuedConnection);
    });
    // start() returns an error text on failure. With no source, or with an error, the meter stays
    // at zero with no capture and no hint.
    if (input.name.isEmpty() || m_capture->start()) {
        m_capture.reset();
        return;
    }
    m_source = input.name;
    m_muted = input.muted;
    m_silent = true;
    judge();
}

void LevelMeter::end()
{
    // Stopped before it goes: no tap runs after this.
    if (m_capture)
        m_capture->stop();
    m_capture.reset();
    ++m_listening;
    m_source.clear();
    m_muted = false;
    m_silent = true;
    m_hintTimer->stop();
    m_pendingHint.clear();
    setLevel(0);
    setHint({});
}

void LevelMeter::followSources()
{
    if (!m_active)
        return;
    if (m_choice.effectiveSource() != m_source) {
        end();
        begin();
        return;
    }
    if (const SoundSource* source = m_choice.sources().find(m_source)) {
        m_muted = source->muted;
        judge();
    }
}

void LevelMeter::heard(quint64 listening, float peak)
{
    if (listening != m_listening)
        return;
    // Example: a peak of 0.1 is -20 dB, giving a level of 1 - (-20 / -60) = 0.67. A peak of 0.001
    // or less, or zero, hits the floor: level 0 and silent. Peaks above 1 clamp to level 1.
    const double decibels = peak > 0 ? 20 * std::log10(double(peak)) : floorDecibels;
    setLevel(std::clamp(1 - decibels / floorDecibels, 0.0, 1.0));
    const bool silent = decibels <= floorDecibels;
    if (silent != m_silent) {
        m_silent = silent;
        judge();
    }
}

void LevelMeter::judge()
{
    QString wanted;
    if (m_capture)
        wanted = m_muted ? MicrophoneTexts::mutedHint.toString() : m_silent ? MicrophoneTexts::silentHint.toString() : QString();
    // What is shown already, or nothing to show: no other hint is waiting to come.
    if (wanted.isEmpty() || wanted == m_hint) {
        m_hintTimer->stop();
        m_pendingHint.clear();
        setHint(wanted);
        return;
    }
    // A hint already waiting for the same text keeps its timer, so repeated judgements do not push
    // it back.
    if (wanted == m_pendingHint && m_hintTimer->isActive())
        return;
    m_pendingHint = wanted;
    m_hintTimer->start(hintDelay, [this] { setHint(m_pendingHint); });
}

void LevelMeter::setLevel(double level)
{
    if (level == m_level)
        return;
    m_level = level;
    Q_EMIT levelChanged();
}

void LevelMeter::setHint(const QString& hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    Q_EMIT hintChanged();
}

} // namespace velnora
