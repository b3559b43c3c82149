#pragma once

#include "common/Clock.h"
#include "core/audio/AudioCapture.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace velnora {

class MicrophoneChoice;

// How loud the chosen microphone hears, while a view shows it, with a plain hint when it is
// muted or hears nothing for a while. Nothing is recorded or kept: the capture's tap only
// measures each buffer's peak. Main-thread object.
class LevelMeter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)

public:
    // How long a source must stay muted or silent before the hint says so.
    static constexpr std::chrono::milliseconds hintDelay{2000};
    // The bottom of the scale, in dB below full scale; a quieter peak counts as silence.
    static constexpr double floorDecibels = -60;

    LevelMeter(MicrophoneChoice& choice, Clock& clock, CaptureFactory createCapture = createDefaultCapture,
               QObject* parent = nullptr);
    ~LevelMeter() override;

    bool isActive() const { return m_active; }
    // Listens while active, to the source takes record from now.
    void setActive(bool active);
    // The last buffer's peak, from 0 at the floor to 1 at full scale.
    double level() const { return m_level; }
    const QString& hint() const { return m_hint; }
    // The source listened to, empty when there is none.
    const QString& source() const { return m_source; }

Q_SIGNALS:
    void activeChanged();
    void levelChanged();
    void hintChanged();

private:
    void begin();
    void end();
    // The sources changed: another one may be the one to listen to, or this one (un)muted.
    void followSources();
    void heard(quint64 listening, float peak);
    // Arms the hint for what holds now, or clears it.
    void judge();
    void setLevel(double level);
    void setHint(const QString& hint);

    MicrophoneChoice& m_choice;
    CaptureFactory m_createCapture;
    std::unique_ptr<Timer> m_hintTimer;
    std::unique_ptr<AudioCapture> m_capture;
    bool m_active = false;
    // Each listening is numbered, so that a late buffer of an earlier one is not counted.
    quint64 m_listening = 0;
    QString m_source;
    bool m_muted = false;
    bool m_silent = true;
    double m_level = 0;
    QString m_pendingHint;
    QString m_hint;
};

} // namespace velnora
