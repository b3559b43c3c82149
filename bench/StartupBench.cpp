// Launch to tray-ready and the idle memory of the real velnora binary, on a private Xvfb:
//   startup_bench [RUNS]
// Each run starts velnora in fresh folders, times until it reports it is running (the tray
// item and the interface exist by then), then reads its resident memory once idle, and again
// after the settings window has been opened.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

bool waitFor(QProcess& process, QByteArray& output, const QByteArray& text, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!output.contains(text) && clock.elapsed() < milliseconds && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(10);
        output += process.readAllStandardError();
    }
    return output.contains(text);
}

void report(const char* what, std::vector<double> values, const char* unit)
{
    std::sort(values.begin(), values.end());
    std::printf("%-34s min %8.1f %s   median %8.1f %s   max %8.1f %s\n", what, values.front(), unit,
                values[values.size() / 2], unit, values.back(), unit);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp")});
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(10000))
        number += xvfb.readAllStandardOutput();
    if (!number.contains('\n')) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address=1")});
    QByteArray address;
    while (!address.contains('\n') && bus.waitForReadyRead(10000))
        address += bus.readAllStandardOutput();

    std::vector<double> launch, idle, opened;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        QDir().mkpath(home.filePath(QStringLiteral("config/Velnora")));
        QDir().mkpath(home.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(home.filePath(QStringLiteral("config/Velnora/Velnora.conf")));
        settings.open(QIODevice::WriteOnly);
        settings.write("[General]\nhasCompletedOnboarding=true\n");
        settings.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address.trimmed()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));

        QProcess velnora;
        velnora.setProcessEnvironment(environment);
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        velnora.start(QStringLiteral(VELNORA_BINARY), {});
        if (!waitFor(velnora, output, "Velnora is running", 20000)) {
            std::fprintf(stderr, "velnora did not start: %s\n", output.constData());
            return 1;
        }
        launch.push_back(double(clock.nsecsElapsed()) / 1e6);
        QThread::msleep(1500);
        idle.push_back(residentMegabytes(velnora.processId()));

        QProcess settingsCommand;
        settingsCommand.setProcessEnvironment(environment);
        settingsCommand.start(QStringLiteral(VELNORA_BINARY), {QStringLiteral("settings")});
        settingsCommand.waitForFinished(10000);
        QThread::msleep(1500);
        opened.push_back(residentMegabytes(velnora.processId()));

        velnora.terminate();
        velnora.waitForFinished(10000);
    }
    bus.kill();
    bus.waitForFinished();
    xvfb.terminate();
    xvfb.waitForFinished();

    std::printf("velnora start-up over %d runs (Xvfb, no tray host, no sound server)\n", runs);
    report("launch to tray-ready", launch, "ms");
    report("idle resident memory", idle, "MB");
    report("after the settings window opened", opened, "MB");
    return 0;
}
