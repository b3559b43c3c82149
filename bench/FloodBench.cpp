// Peak memory and time of `velnora transcribe` against servers on loopback that flood it with
// an answer that never ends, one per way of framing it:
//   flood_bench [VELNORA_BINARY [RUNS]]
// Each run transcribes the test recording with the built-in endpoint pointed at the flood
// server, under /usr/bin/time -v, in fresh settings folders. Prints the median and largest
// figures of each server over RUNS runs (default 5). The binary defaults to this build's.
#include "support/FloodServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Figures from one run. A field stays -1 when the time report lacks its line, and error holds the
// first line of stderr.
struct Run {
    double megabytes = -1;
    double seconds = -1;
    QString error;
};

// Runs the binary under /usr/bin/time -v with config and data folders inside a fresh temporary
// directory, so no settings carry over between runs. The speech URL variable points at the flood
// server, and the figures are read from time's report on stderr.
Run transcribeOnce(const QString& binary, const QUrl& server)
{
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("VELNORA_GOOGLE_SPEECH_URL"), server.toString());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-v"), binary, QStringLiteral("transcribe"),
                                                    QStringLiteral(VELNORA_TEST_DATA "/whisper/jfk.flac"),
                                                    QStringLiteral("--provider"), QStringLiteral("google"), QStringLiteral("--raw")});
    // Waits with no limit, so a transcription that never returns holds the bench here.
    process.waitForFinished(-1);
    const QString report = QString::fromUtf8(process.readAllStandardError());
    Run run;
    // This is the binary's own first message when it wrote to stderr, since time prints its report
    // after the command ends; otherwise it is the report's first line.
    run.error = report.section(u'\n', 0, 0);
    static const QRegularExpression peak(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    static const QRegularExpression wall(QStringLiteral("Elapsed \\(wall clock\\) time \\(h:mm:ss or m:ss\\): (?:(\\d+):)?(\\d+):([\\d.]+)"));
    // Kilobytes to megabytes: 51200 kB is 50 MB.
    if (const auto match = peak.match(report); match.hasMatch())
        run.megabytes = match.captured(1).toDouble() / 1024.0;
    // The hours are optional. "0:02.41" gives 0·3600 + 0·60 + 2.41 = 2.41 s, because the empty
    // first capture reads as 0. "1:02:03.5" gives 3723.5 s.
    if (const auto match = wall.match(report); match.hasMatch())
        run.seconds = match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 + match.captured(3).toDouble();
    return run;
}

// Takes the upper middle for an even count, so 4 values give the third smallest. main keeps at
// least one run, so the vector is never empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString binary = arguments.value(1, QStringLiteral(VELNORA_BINARY));
    const int runs = std::max(1, arguments.value(2, QStringLiteral("5")).toInt());
    const QByteArray block(64 * 1024, 'x');
    // Three framings of an endless answer. The first sends chunks declared as 0x10000 = 65536
    // bytes, the block's size, each with a chunk extension. The second declares one chunk far
    // larger than is ever sent. The third sends a body with no length, which lasts until the
    // connection closes.
    const struct {
        const char* name;
        QByteArray head;
        QByteArray unit;
    } servers[] = {
        {"endless chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "10000;n=1\r\n" + block + "\r\n"},
        {"one endless chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\n", block},
        {"endless body", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", block},
    };
    std::printf("%s, %d runs each\n", qPrintable(binary), runs);
    for (const auto& server : servers) {
        velnora::test::FloodServer flood(server.head, server.unit);
        std::vector<double> megabytes;
        std::vector<double> seconds;
        QString error;
        for (int i = 0; i < runs; ++i) {
            const Run run = transcribeOnce(binary, flood.url());
            megabytes.push_back(run.megabytes);
            seconds.push_back(run.seconds);
            // Only the last run's message is printed.
            error = run.error;
        }
        std::printf("%-18s peak RSS median %6.1f MB, max %6.1f MB; wall median %.3f s, max %.3f s  (%s)\n", server.name,
                    median(megabytes), *std::max_element(megabytes.begin(), megabytes.end()), median(seconds),
                    *std::max_element(seconds.begin(), seconds.end()), qPrintable(error));
    }
    return 0;
}
