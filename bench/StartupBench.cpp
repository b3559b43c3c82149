// Launch to tray-ready and the idle memory of the real velnora binary, on a private Xvfb:
//   startup_bench [RUNS]
// Each run starts velnora in fresh folders, times until it reports it is running (the tray
// item and the interface exist by then), then reads its resident memory once idle, and again
// after the settings window has been opened.
//   startup_bench onboarding [SECONDS]
// The processor time velnora spends over SECONDS (default 5) with the onboarding card on screen,
// after it was closed with Escape, and in a run where it was never shown.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Reads the VmRSS line of /proc/<pid>/status, which is in kB: "VmRSS:   123456 kB" yields 123456 /
// 1024 ≈ 120.6 MB. Returns -1 when the file cannot be opened or has no such line.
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

// Polls the process's stderr in 10 ms steps, appending to the caller's output, until the text
// appears, the time is up or the process exits. The caller keeps whatever arrived, for its error
// message.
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

// User and system processor time of a process so far, in milliseconds.
double processorMilliseconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces, closed by the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the closing parenthesis the fields start at the stat line's third field, so indexes 11
    // and 12 are the 14th and 15th fields: user and system time in clock ticks.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    // Converts ticks to milliseconds: 250 ticks at 100 ticks per second is 2500 ms.
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double processorOver(qint64 pid, int seconds)
{
    const double before = processorMilliseconds(pid);
    QThread::sleep(seconds);
    return processorMilliseconds(pid) - before;
}

void report(const char* what, std::vector<double> values, const char* unit)
{
    // Works on a sorted copy, and the median is the upper middle for an even count. The vectors
    // are never empty because main keeps at least one run.
    std::sort(values.begin(), values.end());
    std::printf("%-34s min %8.1f %s   median %8.1f %s   max %8.1f %s\n", what, values.front(), unit,
                values[values.size() / 2], unit, values.back(), unit);
}

// A private X server and session bus. start must succeed before environment(), which uses the
// display number and bus address they printed. The destructor stops both.
struct Desktop {
    QProcess xvfb;
    QProcess bus;
    QByteArray display;
    QByteArray address;

    bool start()
    {
        // With -displayfd 1, Xvfb picks a free display and writes its number to stdout once ready,
        // so reading up to the newline also waits until it accepts clients. TCP listening is
        // turned off.
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
        while (!display.contains('\n') && xvfb.waitForReadyRead(10000))
            display += xvfb.readAllStandardOutput();
        if (!display.contains('\n')) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return false;
        }
        // --print-address=1 makes the bus daemon write its address to stdout, read the same way as
        // the display number.
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
        while (!address.contains('\n') && bus.waitForReadyRead(10000))
            address += bus.readAllStandardOutput();
        return true;
    }
    ~Desktop()
    {
        bus.kill();
        bus.waitForFinished();
        xvfb.terminate();
        xvfb.waitForFinished();
    }

    // Fresh folders for one run, with these settings.
    QProcessEnvironment environment(const QTemporaryDir& home, const QByteArray& settingsText) const
    {
        QDir().mkpath(home.filePath(QStringLiteral("config/Velnora")));
        QDir().mkpath(home.filePath(QStringLiteral("runtime")));
        // The runtime folder is owner-only, as the XDG base directory rules require of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(home.filePath(QStringLiteral("config/Velnora/Velnora.conf")));
        settings.open(QIODevice::WriteOnly);
        settings.write(settingsText);
        settings.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Xvfb printed the bare number, so the colon is added here: 99 becomes ":99".
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address.trimmed()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        // Dropped so an inherited platform choice cannot take the app off the Xvfb display.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return environment;
    }
};

// Settings that mark onboarding as done, so runs that use them start without the welcome card.
const QByteArray welcomed = "[General]\nhasCompletedOnboarding=true\n";

// Starts this build's binary with no arguments and waits up to 20 s for its running message on
// stderr. If the message never comes, it prints whatever the binary wrote instead.
bool startVelnora(QProcess& velnora, const QProcessEnvironment& environment)
{
    QByteArray output;
    velnora.setProcessEnvironment(environment);
    velnora.start(QStringLiteral(VELNORA_BINARY), {});
    if (!waitFor(velnora, output, "Velnora is running", 20000)) {
        std::fprintf(stderr, "velnora did not start: %s\n", output.constData());
        return false;
    }
    return true;
}

// Runs xdotool against the same display, allowing 5 s, and returns its trimmed stdout, such as the
// window id a search prints.
QByteArray xdotool(const QProcessEnvironment& environment, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(5000);
    return process.readAllStandardOutput().trimmed();
}

// Takes three measurements of equal length: a first run with the welcome card up, the same process
// after Escape closed the card, and a second run whose settings skip the card. Returns the exit
// status, which is 1 on any failure.
int onboardingProcessorTime(const Desktop& desktop, int seconds)
{
    QTemporaryDir firstRun;
    // Settings with no onboarding flag, so the welcome card opens.
    const QProcessEnvironment environment = desktop.environment(firstRun, "[General]\n");
    QProcess velnora;
    if (!startVelnora(velnora, environment))
        return 1;
    QThread::sleep(2);
    const QByteArray card = xdotool(environment, {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Welcome to Velnora")});
    if (card.isEmpty()) {
        std::fprintf(stderr, "the onboarding did not open\n");
        return 1;
    }
    const double shown = processorOver(velnora.processId(), seconds);
    // The card needs focus for the Escape key to reach it, and the 300 ms pause lets the focus
    // change land.
    xdotool(environment, {QStringLiteral("windowfocus"), QString::fromLatin1(card)});
    QThread::msleep(300);
    xdotool(environment, {QStringLiteral("key"), QStringLiteral("Escape")});
    QThread::sleep(1);
    // A second search finds nothing once the card has closed.
    if (!xdotool(environment, {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Welcome to Velnora")}).isEmpty()) {
        std::fprintf(stderr, "Escape did not close the onboarding\n");
        return 1;
    }
    const double closed = processorOver(velnora.processId(), seconds);
    velnora.terminate();
    velnora.waitForFinished(10000);

    QTemporaryDir laterRun;
    QProcess later;
    if (!startVelnora(later, desktop.environment(laterRun, welcomed)))
        return 1;
    QThread::sleep(2);
    const double never = processorOver(later.processId(), seconds);
    later.terminate();
    later.waitForFinished(10000);

    std::printf("velnora processor time over %d s (Xvfb, software rendering)\n", seconds);
    // Milliseconds divided by the seconds and then by 10 give a percentage of one core: 500 ms
    // over 5 s is 10 %.
    std::printf("%-40s %8.0f ms  (%.1f %% of one core)\n", "onboarding card on screen", shown, shown / seconds / 10);
    std::printf("%-40s %8.0f ms  (%.1f %% of one core)\n", "after Escape closed it", closed, closed / seconds / 10);
    std::printf("%-40s %8.0f ms  (%.1f %% of one core)\n", "never shown (completed before)", never, never / seconds / 10);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Desktop desktop;
    if (!desktop.start())
        return 1;
    // Onboarding mode measures for at least 1 s, 5 s by default. Otherwise the first argument is
    // the run count, at least 1 and 7 by default.
    if (argc > 1 && qstrcmp(argv[1], "onboarding") == 0)
        return onboardingProcessorTime(desktop, argc > 2 ? std::max(1, atoi(argv[2])) : 5);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    std::vector<double> launch, idle, opened;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        const QProcessEnvironment environment = desktop.environment(home, welcomed);
        QProcess velnora;
        QElapsedTimer clock;
        // Timed from before the launch, so process creation and start-up up to the running message
        // both count.
        clock.start();
        if (!startVelnora(velnora, environment))
            return 1;
        launch.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Waits 1.5 s so start-up work can settle before the idle reading.
        QThread::msleep(1500);
        idle.push_back(residentMegabytes(velnora.processId()));

        QProcess settingsCommand;
        settingsCommand.setProcessEnvironment(environment);
        // A second invocation with the settings argument. The memory read afterwards belongs to
        // the first process, which is still running.
        settingsCommand.start(QStringLiteral(VELNORA_BINARY), {QStringLiteral("settings")});
        settingsCommand.waitForFinished(10000);
        QThread::msleep(1500);
        opened.push_back(residentMegabytes(velnora.processId()));

        velnora.terminate();
        velnora.waitForFinished(10000);
    }

    std::printf("velnora start-up over %d runs (Xvfb, no tray host, no sound server)\n", runs);
    report("launch to tray-ready", launch, "ms");
    report("idle resident memory", idle, "MB");
    report("after the settings window opened", opened, "MB");
    return 0;
}
