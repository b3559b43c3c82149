/*
 * Runs a private pulseaudio daemon in a temporary directory for tests, and points this process's
 * PULSE_* variables at it so that clients in the process and child processes reach it. The
 * constructor records any failure in m_error instead of throwing. Tests then load null sinks and
 * remap sources through pactl, mute them, list streams, and feed audio with a sox decoder piped
 * into pacat. The destructor kills the feeds and the daemon, then restores each environment
 * variable that setVariable changed.
 */
#include "PulseServer.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velnora::test {
namespace {

// Returns true only if something is listening on the Unix socket. The path is truncated to fit
// sun_path, and the socket is closed either way.
bool accepts(const QString& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// Succeeds only if the whole content was written.
bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Polls an outside process's progress; the logic under test never waits like this.
template<typename Done>
bool waitUntil(Done done, int milliseconds = 10000)
{
    // Checks every 10 ms and returns true as soon as done holds, or false once the deadline
    // passes; the default is 10 seconds.
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

PulseServer::PulseServer(Setup setup)
{
    // The daemon's native-protocol socket, which the PULSE_SERVER variable below points clients
    // to.
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    // The variables are set first, so every later pactl, pacat and in-process client uses this
    // server.
    setVariable("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    setVariable("PULSE_RUNTIME_PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("runtime"))));
    setVariable("PULSE_STATE_PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("state"))));
    setVariable("PULSE_CLIENTCONFIG", QFile::encodeName(m_dir.filePath(QStringLiteral("client.conf"))));
    setVariable("PULSE_COOKIE", QFile::encodeName(m_dir.filePath(QStringLiteral("cookie"))));
    // With autospawn off, a client that cannot reach the server fails instead of starting a daemon
    // of its own.
    if (!writeFile(m_dir.filePath(QStringLiteral("client.conf")), "autospawn = no\n")) {
        m_error = QStringLiteral("cannot write client.conf");
        return;
    }
    // With Setup::absent, the environment points at a socket where nothing listens.
    if (setup == Setup::absent)
        return;

    // Anonymous authentication, so clients need no cookie.
    QByteArray script = "load-module module-native-protocol-unix auth-anonymous=1 socket=" + QFile::encodeName(socket) + "\n";
    if (setup == Setup::microphone) {
        // The null sink feed and its monitor become the default sink and source that play and the
        // fallback tests use.
        script += "load-module module-null-sink sink_name=feed format=float32le rate=44100 channels=2\n"
                  "set-default-sink feed\n"
                  "set-default-source feed.monitor\n";
    }
    const QString scriptPath = m_dir.filePath(QStringLiteral("server.pa"));
    if (!writeFile(scriptPath, script)) {
        m_error = QStringLiteral("cannot write server.pa");
        return;
    }
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    m_server.setProcessEnvironment(env);
    // Merged, so readAll below returns the daemon's log on a failed start.
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // --system=false and a private HOME: runs as root in CI without touching any system instance.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                    QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
                    QStringLiteral("-F"), scriptPath});
    // The wait ends when the socket accepts or the process exits. The last accepts tells those two
    // apart.
    if (!m_server.waitForStarted(5000)
        || !waitUntil([&] { return accepts(socket) || m_server.state() == QProcess::NotRunning; })
        || !accepts(socket))
        m_error = QStringLiteral("pulseaudio did not start: ") + QString::fromLocal8Bit(m_server.readAll());
}

PulseServer::~PulseServer()
{
    // Feeds are stopped before the daemon, whose sinks they write into.
    for (Feed& feed : m_feeds) {
        for (QProcess* process : {feed.decoder.get(), feed.player.get()}) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        // Asks politely first, and kills only if the daemon has not exited within five seconds.
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    for (const auto& [name, value] : m_saved) {
        // Variables that were unset before are removed again rather than left empty.
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

bool PulseServer::pactl(const QStringList& arguments, QByteArray* output) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("pactl"), arguments);
    // A bound only: beside busy loops a module load took over five seconds.
    const bool ok = process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput();
    return ok;
}

bool PulseServer::play(const QString& file, std::chrono::milliseconds buffered)
{
    // Plays into the default sink feed, which exists only under Setup::microphone.
    return feed(QStringLiteral("feed"), file, {}, buffered);
}

bool PulseServer::playInto(const QString& microphone, const QString& file, const QStringList& effects)
{
    // Plays into a microphone's null sink, which addMicrophone names after it with a _feed suffix.
    return feed(microphone + QStringLiteral("_feed"), file, effects, std::chrono::milliseconds(200));
}

bool PulseServer::feed(const QString& sink, const QString& file, const QStringList& effects, std::chrono::milliseconds buffered)
{
    // sox decodes (paplay's reader stops early in some FLAC files), pacat plays in real time
    // with enough buffered to never run dry on a busy machine, which would put gaps into the take.
    // Told by a stream id not seen before: counting would miss a new stream that starts as an
    // earlier feed ends.
    const auto ids = [this] {
        QStringList ids;
        for (const QString& line : listShort(QStringLiteral("sink-inputs")))
            ids << line.section(u'\t', 0, 0);
        return ids;
    };
    // Stream ids present before this feed starts, to be compared against below.
    const QStringList playing = ids();
    Feed& feed = m_feeds.emplace_back(
        Feed{std::make_unique<QProcess>(), std::make_unique<QProcess>(),
             m_dir.filePath(QStringLiteral("player%1.log").arg(m_feeds.size()))});
    // To a file: nothing here runs the event loop that would collect a pipe's output.
    feed.player->setStandardErrorFile(feed.log);
    // The decoder's standard output goes straight into pacat's standard input.
    feed.decoder->setStandardOutputProcess(feed.player.get());
    feed.player->setProcessEnvironment(environment());
    // Matches both the null sinks' format and sox's raw output below.
    const QStringList format = {QStringLiteral("--format=float32le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2")};
    // Verbose, so that it reports each underrun.
    feed.player->start(QStringLiteral("pacat"),
                       QStringList{QStringLiteral("--verbose"), QStringLiteral("--device=") + sink,
                                   QStringLiteral("--latency-msec=%1").arg(buffered.count())}
                           + format);
    feed.decoder->start(QStringLiteral("sox"),
                        QStringList{file, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"), QStringLiteral("float"),
                                    QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-c"), QStringLiteral("2"),
                                    QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-")}
                            + effects);
    if (!feed.player->waitForStarted(5000) || !feed.decoder->waitForStarted(5000))
        return false;
    // Done once a sink-input id appears that was not in the earlier snapshot.
    const bool listed = waitUntil([&] {
        const QStringList now = ids();
        return std::any_of(now.begin(), now.end(), [&](const QString& id) { return !playing.contains(id); });
    });
    // An idle null sink renders in blocks of seconds and keeps that pace until it resumes:
    // suspending and resuming it makes it follow the player's short latency at once.
    return listed && pactl({QStringLiteral("suspend-sink"), sink, QStringLiteral("1")})
           && pactl({QStringLiteral("suspend-sink"), sink, QStringLiteral("0")});
}

bool PulseServer::addMicrophone(const QString& name, const QString& description)
{
    // Creates the entry on first use. Each module string holds pactl's reply, the loaded module's
    // index.
    Microphone& microphone = m_microphones[name];
    microphone.description = description;
    const QString sink = name + QStringLiteral("_feed");
    // The sink is loaded only once and survives removeMicrophone, so a later add reloads only the
    // source.
    if (microphone.sinkModule.isEmpty()
        && !pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + sink,
                   QStringLiteral("format=float32le"), QStringLiteral("rate=44100"), QStringLiteral("channels=2")},
                  &microphone.sinkModule))
        return false;
    // Already present, so adding it again does nothing and succeeds.
    if (!microphone.sourceModule.isEmpty())
        return true;
    // A source named after the microphone, reading the sink's monitor and carrying the given
    // description.
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("source_name=") + name,
                  QStringLiteral("master=") + sink + QStringLiteral(".monitor"),
                  QStringLiteral("source_properties=\"device.description='%1'\"").arg(description)},
                 &microphone.sourceModule);
}

bool PulseServer::addDeskAndHeadset()
{
    return addMicrophone(QStringLiteral("desk"), QStringLiteral("Desk Microphone"))
        && addMicrophone(QStringLiteral("headset"), QStringLiteral("USB Headset"));
}

bool PulseServer::removeMicrophone(const QString& name)
{
    const auto found = m_microphones.find(name);
    // Fails for an unknown name or one already removed.
    if (found == m_microphones.end() || found->second.sourceModule.isEmpty())
        return false;
    const bool unloaded = pactl({QStringLiteral("unload-module"), QString::fromUtf8(found->second.sourceModule.trimmed())});
    // Cleared even when the unload fails, so a later add reloads the source.
    found->second.sourceModule.clear();
    return unloaded;
}

bool PulseServer::setMuted(const QString& source, bool muted)
{
    return pactl({QStringLiteral("set-source-mute"), source, muted ? QStringLiteral("1") : QStringLiteral("0")});
}

QStringList PulseServer::recordStreams() const
{
    // index, source, client, driver, format: a module's own stream has no client.
    QStringList streams = listShort(QStringLiteral("source-outputs"));
    // Drops streams with - in the client column, leaving those opened by programs.
    streams.removeIf([](const QString& line) { return line.section(u'\t', 2, 2) == u"-"; });
    return streams;
}

QStringList PulseServer::listShort(const QString& what) const
{
    QByteArray output;
    // A failed pactl gives an empty list, the same as no entries.
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), what}, &output))
        return {};
    return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
}

QStringList PulseServer::clients() const { return listShort(QStringLiteral("clients")); }

bool PulseServer::feederUnderran() const
{
    for (const Feed& feed : m_feeds) {
        QFile file(feed.log);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray log = file.readAll();
        // Running dry at the end of the file is no gap.
        const qsizetype end = log.indexOf("Got EOF");
        if (log.left(end < 0 ? log.size() : end).contains("Stream underrun"))
            return true;
    }
    return false;
}

void PulseServer::kill()
{
    // Feeds are killed without waiting, and then the daemon.
    for (Feed& feed : m_feeds) {
        feed.player->kill();
        feed.decoder->kill();
    }
    m_server.kill();
    m_server.waitForFinished(5000);
}

QProcessEnvironment PulseServer::environment() const
{
    // Each variable set through setVariable carries its current value in this process, added on
    // top of the system environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : m_saved)
        env.insert(QString::fromLatin1(name), QString::fromLocal8Bit(qgetenv(name.constData())));
    return env;
}

QString PulseServer::jfkRecording()
{
    // Built from the VELNORA_TEST_DATA definition given at compile time.
    return QStringLiteral(VELNORA_TEST_DATA "/whisper/jfk.flac");
}

void PulseServer::setVariable(const char* name, const QByteArray& value)
{
    // Only the first earlier value is saved, so repeated sets still restore the original, or its
    // absence as nullopt.
    if (!m_saved.contains(name))
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    qputenv(name, value);
}

} // namespace velnora::test
