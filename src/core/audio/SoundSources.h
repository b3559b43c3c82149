#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace velnora {

// One of the sound server's sources.
struct SoundSource {
    QString name;
    QString description;
    // The monitor of an output: what the computer plays, not what it hears.
    bool monitor = false;
    bool muted = false;

    friend bool operator==(const SoundSource&, const SoundSource&) = default;
};

// The server's sources and its default one, as last heard.
struct SourceList {
    QList<SoundSource> sources;
    QString defaultName;
    // Whether a server answered at all.
    bool reachable = false;

    // The source of that name, or null.
    const SoundSource* find(const QString& name) const;
    // The sources a user records from, monitors left out, in the server's order.
    QList<SoundSource> microphones() const;

    friend bool operator==(const SourceList&, const SourceList&) = default;
};

// Follows the server's sources as they come, go and change.
class SourceWatch {
public:
    virtual ~SourceWatch() = default;
    // `changed` runs on the main thread with the whole list: once the server has answered (or
    // cannot be reached), then after every change.
    virtual void start(std::function<void(const SourceList&)> changed) = 0;
    // Connects again when the server has gone away since.
    virtual void reconnect() = 0;
};

// Asks the server once; blocks for that long.
SourceList listSources();
std::unique_ptr<SourceWatch> createSourceWatch();

} // namespace velnora
