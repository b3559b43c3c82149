// Audio kept per take with every core busy: Velnora's recorder beside parec, taking turns on
// the same virtual microphone of a private PulseAudio server.
//   capture_load_bench [TAKES [HOLD_MS [LOOPS [FEED_MS]]]]
// TAKES takes of HOLD_MS each (default 300 of 1000 ms) for each recorder, beside LOOPS
// busy-loop processes (default one a core, at least two). The speech is played into the
// microphone's sink with FEED_MS buffered (default 200, as the tests do): the sink renders that
// far ahead, and a stream that starts on its monitor never gets what was rendered before it
// began, whoever records. A take is timed from the moment it is
// asked for to the moment it is ended, as a user's hold is: opening the stream counts against it.
#include "PulseServer.h"

#include "core/audio/AudioRecorder.h"
#include "common/FlacReader.h"
#include "core/audio/FlacWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velnora;
using Clock = std::chrono::steady_clock;

namespace {

// Processes that spin until killed, and die with the bench if it is killed first.
class BusyLoops {
public:
    explicit BusyLoops(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    std::size_t size() const { return m_pids.size(); }

private:
    std::vector<pid_t> m_pids;
};

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

// Seconds of audio in one Velnora take; -1 when the take failed.
double velnoraTake(AudioRecorder& recorder, std::chrono::milliseconds hold)
{
    const auto begun = Clock::now();
    if (recorder.start())
        return -1;
    std::this_thread::sleep_until(begun + hold);
    const auto result = recorder.stop();
    if (!std::holds_alternative<QString>(result))
        return -1;
    const QString path = std::get<QString>(result);
    const auto contents = readFlac(path);
    QFile::remove(path);
    return contents ? double(contents->totalSamples) / FlacWriter::sampleRate : -1;
}

// Seconds of audio in one parec take of the same source in the same format, ended by SIGINT as a
// user's Ctrl+C would; -1 when parec failed.
double parecTake(const test::PulseServer& server, const QString& file, std::chrono::milliseconds hold)
{
    const auto begun = Clock::now();
    QProcess parec;
    parec.setProcessEnvironment(server.environment());
    parec.setStandardOutputFile(file);
    parec.start(QStringLiteral("parec"), {QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                          QStringLiteral("--channels=1")});
    if (!parec.waitForStarted(5000))
        return -1;
    std::this_thread::sleep_until(begun + hold);
    ::kill(pid_t(parec.processId()), SIGINT);
    if (!parec.waitForFinished(5000))
        return -1;
    return double(QFile(file).size()) / 2 / 16000;
}

struct Tally {
    const char* name;
    std::vector<double> seconds;
    int failed = 0;

    void add(double value)
    {
        if (value < 0)
            ++failed;
        else
            seconds.push_back(value);
    }
    void print() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        const auto under = [&](double limit) { return std::count_if(sorted.begin(), sorted.end(), [&](double s) { return s < limit; }); };
        if (sorted.empty()) {
            std::printf("%-8s no take succeeded (%d failed)\n", name, failed);
            return;
        }
        std::printf("%-8s %4zu takes  failed %3d  empty %3ld  under 0.5 s %3ld  under 0.9 s %3ld  under 0.95 s %3ld  "
                    "median %.3f s  min %.3f s  max %.3f s\n",
                    name, sorted.size(), failed, under(1.0 / 16000), under(0.5), under(0.9), under(0.95),
                    sorted[sorted.size() / 2], sorted.front(), sorted.back());
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int takes = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::chrono::milliseconds hold(argc > 2 ? std::atoi(argv[2]) : 1000);
    const unsigned loops = argc > 3 ? unsigned(std::atoi(argv[3])) : std::max(2u, std::thread::hardware_concurrency());
    const int feedLatency = argc > 4 ? std::atoi(argv[4]) : 200;

    test::PulseServer server;
    QTemporaryDir dir;
    if (!server.error().isEmpty() || !dir.isValid()) {
        std::fprintf(stderr, "no test sound server: %s\n", qPrintable(server.error()));
        return 1;
    }
    // Speech for the whole run, both recorders' takes and the gaps between them.
    const QString feed = dir.filePath(QStringLiteral("feed.flac"));
    const int repeats = int(takes * 2 * (hold.count() + 500) / 11000) + 1;
    if (QProcess::execute(QStringLiteral("sox"), {test::PulseServer::jfkRecording(), feed, QStringLiteral("repeat"),
                                                   QString::number(repeats)})
            != 0
        || !server.play(feed, std::chrono::milliseconds(feedLatency))) {
        std::fprintf(stderr, "could not play the speech into the virtual microphone\n");
        return 1;
    }

    AudioRecorder recorder;
    recorder.setDirectory(dir.path());
    Tally velnora{"velnora", {}};
    Tally parec{"parec", {}};
    const QString parecFile = dir.filePath(QStringLiteral("parec.raw"));
    const QByteArray loadBefore = loadAverage();
    {
        BusyLoops busy(loops);
        std::printf("%d takes of %lld ms each, beside %zu busy loops, load before: %s\n", takes,
                    static_cast<long long>(hold.count()), busy.size(), loadBefore.constData());
        std::fflush(stdout);
        for (int take = 0; take < takes; ++take) {
            // Turns alternate, so neither recorder always follows the other.
            if (take % 2) {
                velnora.add(velnoraTake(recorder, hold));
                parec.add(parecTake(server, parecFile, hold));
            } else {
                parec.add(parecTake(server, parecFile, hold));
                velnora.add(velnoraTake(recorder, hold));
            }
        }
        std::printf("load at the end (1, 5, 15 min): %s\n", loadAverage().constData());
    }
    velnora.print();
    parec.print();
    return 0;
}
