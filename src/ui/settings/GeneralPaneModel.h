#pragma once

#include "core/audio/LevelMeter.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velnora {

class Clock;
class FeedbackSettings;
class LoginItem;
class MicrophoneChoice;
class SoundPlayer;

// The General pane's state: opening at login with what the desktop says about it, the microphone
// with its level, and the cue sounds with their preview. Made afresh each time the pane shows.
class GeneralPaneModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the interface")
    Q_PROPERTY(velnora::LoginItem* loginItem READ loginItem CONSTANT)
    Q_PROPERTY(velnora::FeedbackSettings* feedback READ feedback CONSTANT)
    Q_PROPERTY(QString loginItemState READ loginItemState NOTIFY loginItemChanged)
    Q_PROPERTY(QString loginItemNotice READ loginItemNotice NOTIFY loginItemChanged)
    Q_PROPERTY(QString loginItemAction READ loginItemAction NOTIFY loginItemChanged)
    Q_PROPERTY(QVariantList cueSounds READ cueSounds CONSTANT)
    Q_PROPERTY(QVariantList microphones READ microphones NOTIFY microphonesChanged)
    Q_PROPERTY(QString inputDevice READ inputDevice NOTIFY microphonesChanged)
    Q_PROPERTY(velnora::LevelMeter* meter READ meter CONSTANT)

public:
    struct Dependencies {
        LoginItem& loginItem;
        FeedbackSettings& feedback;
        SoundPlayer& player;
        MicrophoneChoice& microphones;
        Clock& clock;
    };

    explicit GeneralPaneModel(const Dependencies& dependencies, QObject* parent = nullptr);

    LoginItem* loginItem() const { return &m_loginItem; }
    FeedbackSettings* feedback() const { return &m_feedback; }
    // "enabled", "disabled", "requiresApproval" or "unavailable".
    QString loginItemState() const;
    QString loginItemNotice() const;
    QString loginItemAction() const;
    static QVariantList cueSounds();
    // The microphone menu, {value, label} each: the system default first (value empty), then the
    // server's sources by description, monitors of outputs left out, and a chosen one that is absent.
    QVariantList microphones() const;
    QString inputDevice() const;
    LevelMeter* meter() { return &m_meter; }

    // Stores a cue choice and plays it once as a preview.
    Q_INVOKABLE void pickStartSound(const QString& stored);
    Q_INVOKABLE void pickStopSound(const QString& stored);
    Q_INVOKABLE void pickMicrophone(const QString& name);

Q_SIGNALS:
    void loginItemChanged();
    void microphonesChanged();

private:
    LoginItem& m_loginItem;
    FeedbackSettings& m_feedback;
    SoundPlayer& m_player;
    MicrophoneChoice& m_microphones;
    LevelMeter m_meter;
};

} // namespace velnora
