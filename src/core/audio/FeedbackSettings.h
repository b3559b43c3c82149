#pragma once

#include "core/audio/CueSound.h"

#include <QObject>

namespace velnora {

class SoundPlayer;

// The user's start and stop cues, read once from the preferences and written on every change.
class FeedbackSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString startSound READ startSoundText WRITE setStartSoundText NOTIFY startSoundChanged)
    Q_PROPERTY(QString stopSound READ stopSoundText WRITE setStopSoundText NOTIFY stopSoundChanged)

public:
    static inline const QString startKey = QStringLiteral("cueStartSound");
    static inline const QString stopKey = QStringLiteral("cueStopSound");

    explicit FeedbackSettings(SoundPlayer& player, QObject* parent = nullptr);
    static FeedbackSettings& shared();

    CueSound startSound() const { return m_startSound; }
    CueSound stopSound() const { return m_stopSound; }
    void setStartSound(CueSound sound);
    void setStopSound(CueSound sound);

    void playStart() const;
    void playStop() const;

    // The stored texts, for the settings pane; an unknown text changes nothing.
    QString startSoundText() const { return CueSounds::storedText(m_startSound); }
    QString stopSoundText() const { return CueSounds::storedText(m_stopSound); }
    void setStartSoundText(const QString& text);
    void setStopSoundText(const QString& text);

Q_SIGNALS:
    void startSoundChanged();
    void stopSoundChanged();

private:
    SoundPlayer& m_player;
    CueSound m_startSound;
    CueSound m_stopSound;
};

} // namespace velnora
