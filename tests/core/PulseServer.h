#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velnora::test {

// A private PulseAudio server for one test, reached through the PULSE_* variables of this
// process (and of any process it starts), so no test ever touches a user's sound server.
class PulseServer {
public:
    enum class Setup {
        // A virtual microphone: the monitor of a 44.1 kHz stereo sink that sources are played into.
        microphone,
        // A server with no sink and no source at all.
        noDevices,
        // No server: the variables point at a socket nobody listens on.
        absent,
    };

    explicit PulseServer(Setup setup = Setup::microphone);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Empty when the server is up (or, for absent, when the variables are set).
    const QString& error() const { return m_error; }
    // Plays a file into the virtual microphone; returns once the server is playing it. The
    // player keeps `buffered` ahead: more survives a busier machine without running dry, less
    // makes the sink render ahead less, so a stream that starts on its monitor loses less of
    // what the sink rendered just before.
    bool play(const QString& file, std::chrono::milliseconds buffered = std::chrono::milliseconds(200));
    // Plays a file, through sox's `effects` (say {"reverse"}), into a microphone added below.
    bool playInto(const QString& microphone, const QString& file, const QStringList& effects = {});

    // Adds a microphone, a source that is no monitor, named `name` with `description`, heard
    // through a sink of its own; adding one removed before brings it back. False when refused.
    bool addMicrophone(const QString& name, const QString& description);
    // Takes it away, as a device unplugged; what plays into it goes on playing.
    bool removeMicrophone(const QString& name);
    // The microphones the tests choose between: "desk" ("Desk Microphone") and "headset" ("USB Headset").
    bool addDeskAndHeadset();
    bool setMuted(const QString& source, bool muted);
    // The record streams clients have open on the server (not the added microphones' own), one line each.
    QStringList recordStreams() const;
    // Whether the player has run dry since play() before reaching the end of the file: the
    // server then played silence in between, so the microphone heard the file with a gap in it.
    // A fault of the test's feeder (a busy machine starved it), not of what is under test.
    bool feederUnderran() const;
    // The clients connected to the server, one line each: index, driver and name.
    QStringList clients() const;
    // The server disappears at once, as if it crashed.
    void kill();
    // The environment a child process needs to reach this server.
    QProcessEnvironment environment() const;

    static QString jfkRecording();

private:
    // A decoder piping into a player, and where the player reports underruns.
    struct Feed {
        std::unique_ptr<QProcess> decoder;
        std::unique_ptr<QProcess> player;
        QString log;
    };
    // The modules that make up an added microphone.
    struct Microphone {
        QByteArray sinkModule;
        QByteArray sourceModule;
        QString description;
    };

    bool feed(const QString& sink, const QString& file, const QStringList& effects, std::chrono::milliseconds buffered);
    void setVariable(const char* name, const QByteArray& value);
    bool pactl(const QStringList& arguments, QByteArray* output = nullptr) const;
    QStringList listShort(const QString& what) const;

    QTemporaryDir m_dir;
    QProcess m_server;
    std::vector<Feed> m_feeds;
    std::map<QString, Microphone> m_microphones;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
    QString m_error;
};

} // namespace velnora::test
