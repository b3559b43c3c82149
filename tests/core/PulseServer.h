#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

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
    void setVariable(const char* name, const QByteArray& value);
    bool pactl(const QStringList& arguments, QByteArray* output = nullptr) const;

    QTemporaryDir m_dir;
    QProcess m_server;
    std::unique_ptr<QProcess> m_decoder;
    std::unique_ptr<QProcess> m_player;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
    QString m_error;
};

} // namespace velnora::test
