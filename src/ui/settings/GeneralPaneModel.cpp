/*
 * Feeds the General settings pane from the login item, feedback settings, sound player and
 * microphone choice it is given. It turns their state into strings and {value, label} lists for
 * QML. It forwards their change signals as its own and owns a level meter built on the microphones
 * and the clock. Picking a cue sound stores it and plays it as a preview.
 */
#include "ui/settings/GeneralPaneModel.h"

#include "core/audio/CueSound.h"
#include "core/audio/FeedbackSettings.h"
#include "core/audio/MicrophoneChoice.h"
#include "core/audio/MicrophoneTexts.h"
#include "desktop/LoginItem.h"

#include <QMetaEnum>
#include <QVariantMap>

namespace velnora {

GeneralPaneModel::GeneralPaneModel(const Dependencies& d, QObject* parent)
    : QObject(parent)
    , m_loginItem(d.loginItem)
    , m_feedback(d.feedback)
    , m_player(d.player)
    , m_microphones(d.microphones)
    , m_meter(d.microphones, d.clock)
{
    connect(&d.loginItem, &LoginItem::stateChanged, this, &GeneralPaneModel::loginItemChanged);
    connect(&d.microphones, &MicrophoneChoice::sourcesChanged, this, &GeneralPaneModel::microphonesChanged);
    // A change in the sources or in the choice both fire microphonesChanged, which updates the
    // menu and inputDevice together.
    connect(&d.microphones, &MicrophoneChoice::inputDeviceChanged, this, &GeneralPaneModel::microphonesChanged);
    // The refresh comes after the connections, so any change it reports already reaches the pane.
    d.microphones.refresh();
}

QString GeneralPaneModel::loginItemState() const
{
    // Gives the enumerator's name. For a value the enum does not name, the key is null and the
    // string empty.
    return QString::fromLatin1(QMetaEnum::fromType<LoginItem::State>().valueToKey(int(m_loginItem.state())));
}

// No message for the state gives an empty string, which QML can test as false.
QString GeneralPaneModel::loginItemNotice() const { return LoginItem::message(m_loginItem.state()).value_or(QString()); }

QString GeneralPaneModel::loginItemAction() const
{
    return LoginItem::actionTitle(m_loginItem.state()).value_or(QString());
}

QVariantList GeneralPaneModel::cueSounds()
{
    QVariantList list;
    // Entries keep the order of CueSounds::all, each with the stored text as its value.
    for (CueSound sound : CueSounds::all) {
        list << QVariantMap{{QStringLiteral("value"), CueSounds::storedText(sound)},
                            {QStringLiteral("label"), CueSounds::label(sound)}};
    }
    return list;
}

QVariantList GeneralPaneModel::microphones() const
{
    const auto entry = [](const QString& value, const QString& label) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
    };
    const SourceList& sources = m_microphones.sources();
    // The empty value stands for the system default; its label names what the default currently
    // is.
    QVariantList list{entry(QString(), MicrophoneTexts::systemDefault.arg(m_microphones.describeDefault()))};
    for (const SoundSource& microphone : sources.microphones())
        list << entry(microphone.name, microphone.description);
    const QString chosen = m_microphones.inputDevice();
    // A chosen device not among the sources still gets an entry, so the menu can show the current
    // choice as not connected.
    if (m_microphones.chosenIsAbsent())
        list << entry(chosen, MicrophoneTexts::notConnected.arg(m_microphones.describe(chosen)));
    return list;
}

QString GeneralPaneModel::inputDevice() const { return m_microphones.inputDevice(); }

void GeneralPaneModel::pickMicrophone(const QString& name) { m_microphones.setInputDevice(name); }

void GeneralPaneModel::pickStartSound(const QString& stored)
{
    m_feedback.setStartSoundText(stored);
    // The preview plays the sound the settings now hold, read back after storing.
    play(m_feedback.startSound(), m_player);
}

void GeneralPaneModel::pickStopSound(const QString& stored)
{
    m_feedback.setStopSoundText(stored);
    play(m_feedback.stopSound(), m_player);
}

} // namespace velnora
