#pragma once

#include "core/audio/SoundSources.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace velnora {

// The microphone takes record from: the user's stored choice (empty for the system default),
// and the sound server's sources as they come, go and change. Main-thread object.
class MicrophoneChoice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString inputDevice READ inputDevice WRITE setInputDevice NOTIFY inputDeviceChanged)

public:
    static inline const QString key = QStringLiteral("inputDevice");

    explicit MicrophoneChoice(std::unique_ptr<SourceWatch> watch, QObject* parent = nullptr);
    ~MicrophoneChoice() override;
    static MicrophoneChoice& shared();
    // The choice as the settings file holds it, for a process that keeps no choice of its own.
    static QString stored();

    const QString& inputDevice() const { return m_inputDevice; }
    void setInputDevice(const QString& name);
    const SourceList& sources() const { return m_sources; }
    // What a take records from now: the chosen source when the server has it, else the default one.
    QString effectiveSource() const;
    // A source is chosen and the server does not have it now.
    bool chosenIsAbsent() const;
    // A source's description as last seen, else its name.
    QString describe(const QString& name) const;
    // The default source's description, or that there is none.
    QString describeDefault() const;
    // Connects again to a server that has gone away since.
    void refresh();

Q_SIGNALS:
    void inputDeviceChanged();
    void sourcesChanged();

private:
    void heard(const SourceList& list);

    std::unique_ptr<SourceWatch> m_watch;
    QString m_inputDevice;
    SourceList m_sources;
    QHash<QString, QString> m_descriptions;
};

} // namespace velnora
