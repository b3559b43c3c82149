#include "PulseServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velnora::test {
namespace {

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

bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Polls an outside process's progress; the logic under test never waits like this.
template<typename Done>
bool waitUntil(Done done, int milliseconds = 10000)
{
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
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    setVariable("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    setVariable("PULSE_RUNTIME_PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("runtime"))));
    setVariable("PULSE_STATE_PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("state"))));
    setVariable("PULSE_CLIENTCONFIG", QFile::encodeName(m_dir.filePath(QStringLiteral("client.conf"))));
    setVariable("PULSE_COOKIE", QFile::encodeName(m_dir.filePath(QStringLiteral("cookie"))));
    if (!writeFile(m_dir.filePath(QStringLiteral("client.conf")), "autospawn = no\n")) {
        m_error = QStringLiteral("cannot write client.conf");
        return;
    }
    if (setup == Setup::absent)
        return;

    QByteArray script = "load-module module-native-protocol-unix auth-anonymous=1 socket=" + QFile::encodeName(socket) + "\n";
    if (setup == Setup::microphone) {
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
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // --system=false and a private HOME: runs as root in CI without touching any system instance.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                    QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
                    QStringLiteral("-F"), scriptPath});
    if (!m_server.waitForStarted(5000)
        || !waitUntil([&] { return accepts(socket) || m_server.state() == QProcess::NotRunning; })
        || !accepts(socket))
        m_error = QStringLiteral("pulseaudio did not start: ") + QString::fromLocal8Bit(m_server.readAll());
}

PulseServer::~PulseServer()
{
    for (QProcess* process : {m_decoder.get(), m_player.get()}) {
        if (process) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    for (const auto& [name, value] : m_saved) {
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
    const bool ok = process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput();
    return ok;
}

bool PulseServer::play(const QString& file, std::chrono::milliseconds buffered)
{
    // sox decodes (paplay's reader stops early in some FLAC files), pacat plays in real time
    // with enough buffered to never run dry on a busy machine, which would put gaps into the take.
    m_decoder = std::make_unique<QProcess>();
    m_player = std::make_unique<QProcess>();
    // To a file: nothing here runs the event loop that would collect a pipe's output.
    m_player->setStandardErrorFile(m_dir.filePath(QStringLiteral("player.log")));
    m_decoder->setStandardOutputProcess(m_player.get());
    m_player->setProcessEnvironment(environment());
    const QStringList format = {QStringLiteral("--format=float32le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2")};
    // Verbose, so that it reports each underrun.
    m_player->start(QStringLiteral("pacat"),
                    QStringList{QStringLiteral("--verbose"), QStringLiteral("--device=feed"),
                                QStringLiteral("--latency-msec=%1").arg(buffered.count())}
                        + format);
    m_decoder->start(QStringLiteral("sox"), {file, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"), QStringLiteral("float"),
                                             QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-c"), QStringLiteral("2"),
                                             QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-")});
    if (!m_player->waitForStarted(5000) || !m_decoder->waitForStarted(5000))
        return false;
    const bool listed = waitUntil([this] {
        QByteArray inputs;
        return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &inputs) && !inputs.trimmed().isEmpty();
    });
    // An idle null sink renders in blocks of seconds and keeps that pace until it resumes:
    // suspending and resuming it makes it follow the player's short latency at once.
    return listed && pactl({QStringLiteral("suspend-sink"), QStringLiteral("feed"), QStringLiteral("1")})
           && pactl({QStringLiteral("suspend-sink"), QStringLiteral("feed"), QStringLiteral("0")});
}

QStringList PulseServer::clients() const
{
    QByteArray output;
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("clients")}, &output))
        return {};
    return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
}

bool PulseServer::feederUnderran() const
{
    if (!m_player)
        return false;
    QFile file(m_dir.filePath(QStringLiteral("player.log")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray log = file.readAll();
    // Running dry at the end of the file is no gap.
    const qsizetype end = log.indexOf("Got EOF");
    return log.left(end < 0 ? log.size() : end).contains("Stream underrun");
}

void PulseServer::kill()
{
    if (m_player)
        m_player->kill();
    if (m_decoder)
        m_decoder->kill();
    m_server.kill();
    m_server.waitForFinished(5000);
}

QProcessEnvironment PulseServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : m_saved)
        env.insert(QString::fromLatin1(name), QString::fromLocal8Bit(qgetenv(name.constData())));
    return env;
}

QString PulseServer::jfkRecording()
{
    return QStringLiteral(VELNORA_TEST_DATA "/whisper/jfk.flac");
}

void PulseServer::setVariable(const char* name, const QByteArray& value)
{
    if (!m_saved.contains(name))
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    qputenv(name, value);
}

} // namespace velnora::test
