/*
 * Keeps the user's stored microphone choice and the latest source list from a SourceWatch started
 * in the constructor. From both it derives the source a take records from and the names shown in
 * the menu.
 */
#include "core/audio/MicrophoneChoice.h"

#include "common/Preferences.h"
#include "core/audio/MicrophoneTexts.h"

namespace velnora {

MicrophoneChoice::MicrophoneChoice(std::unique_ptr<SourceWatch> watch, QObject* parent)
    : QObject(parent)
    , m_watch(std::move(watch))
    , m_inputDevice(stored())
{
    m_watch->start([this](const SourceList& list) { heard(list); });
}

MicrophoneChoice::~MicrophoneChoice() = default;

MicrophoneChoice& MicrophoneChoice::shared()
{
    static MicrophoneChoice choice(createSourceWatch());
    return choice;
}

QString MicrophoneChoice::stored() { return Preferences().stringValue(key).value_or(QString()); }

void MicrophoneChoice::setInputDevice(const QString& name)
{
    Preferences().setValue(key, name);
    if (std::exchange(m_inputDevice, name) != name)
        Q_EMIT inputDeviceChanged();
}

QString MicrophoneChoice::effectiveSource() const
{
    // Gives the chosen name when the list has it, else the server's default. E.g. an unplugged
    // chosen USB microphone gives the default name, which is empty when the server reports none.
    return m_sources.find(m_inputDevice) ? m_inputDevice : m_sources.defaultName;
}

bool MicrophoneChoice::chosenIsAbsent() const { return !m_inputDevice.isEmpty() && !m_sources.find(m_inputDevice); }

QString MicrophoneChoice::describe(const QString& name) const { return m_descriptions.value(name, name); }

QString MicrophoneChoice::describeDefault() const
{
    return m_sources.defaultName.isEmpty() ? MicrophoneTexts::noneFound.toString() : describe(m_sources.defaultName);
}

void MicrophoneChoice::refresh() { m_watch->reconnect(); }

void MicrophoneChoice::heard(const SourceList& list)
{
    if (list == m_sources)
        return;
    m_sources = list;
    // Descriptions are added and never removed, so describe still finds a description for a chosen
    // source that has gone.
    for (const SoundSource& source : list.sources)
        m_descriptions.insert(source.name, source.description);
    Q_EMIT sourcesChanged();
}

} // namespace velnora
