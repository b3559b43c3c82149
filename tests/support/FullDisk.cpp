/*
 * Sets up a folder that can be made full in one of two ways, and runs programs so that they see
 * it. For tmpfs, the constructor starts a holder process that mounts a 1 MB tmpfs over the folder
 * in a private mount namespace and then waits on its input. prepare wraps each program in nsenter
 * so it joins that namespace, and the destructor closes the holder's input so it ends. For the
 * injector, prepare preloads the write-failing library, and names the folder only if fill has
 * already run, so fill must come before prepare. read and list also go through prepare.
 */
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>

namespace velnora::test {

FullDisk::FullDisk(Kind kind, const QString& folder)
    : m_kind(kind), m_folder(QDir(folder).canonicalPath())
{
    if (m_kind == Kind::injector) {
        if (!QFile::exists(QStringLiteral(VELNORA_FAIL_WRITES_LIBRARY)))
            m_unavailable = QStringLiteral("the write failure injector was not built");
        return;
    }
    // The shell mounts, says so, and becomes a process that waits on its input, keeping the
    // namespace until the input closes.
    m_holder.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                               QStringLiteral("sh"), QStringLiteral("-c"),
                                               QStringLiteral("mount -t tmpfs -o size=1M velnora-full-disk \"$0\" && echo mounted && exec cat"),
                                               m_folder});
    QByteArray said;
    // Output is gathered until "mounted" appears; a holder that stays silent for 10 s, or ends
    // without saying it, also leaves the loop.
    while (m_holder.waitForReadyRead(10000) && !(said += m_holder.readAllStandardOutput()).contains("mounted")) { }
    if (!said.contains("mounted")) {
        // The holder's error output is read only after it has ended, so the message is complete.
        m_holder.waitForFinished(10000);
        m_unavailable = QStringLiteral("a tmpfs cannot be mounted in a private mount namespace here (%1)")
                            .arg(QString::fromLocal8Bit(m_holder.readAllStandardError()).trimmed());
    }
}

FullDisk::~FullDisk()
{
    if (m_holder.state() != QProcess::NotRunning) {
        // Closing the input ends cat, so the holder exits and its namespace and mount go with it.
        m_holder.closeWriteChannel();
        m_holder.waitForFinished(10000);
    }
}

const char* FullDisk::name(Kind kind) { return kind == Kind::tmpfs ? "tmpfs" : "injector"; }

void FullDisk::prepare(QProcess& process, const QString& program, const QStringList& arguments) const
{
    QProcessEnvironment environment = process.processEnvironment();
    // An empty environment means none was set on the process, so the system's is taken as the base
    // rather than starting the program with nothing.
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    if (m_kind == Kind::injector) {
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELNORA_FAIL_WRITES_LIBRARY));
        // The folder is named only after fill, so a process prepared earlier keeps writing
        // normally.
        if (m_full)
            environment.insert(QStringLiteral("VELNORA_FULL_DISK_FOLDER"), m_folder);
        process.setProcessEnvironment(environment);
        process.setProgram(program);
        process.setArguments(arguments);
        return;
    }
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral("nsenter"));
    // nsenter joins the holder's mount namespace, found by the holder's process id, before it runs
    // the program.
    process.setArguments(QStringList{QStringLiteral("--target"), QString::number(m_holder.processId()), QStringLiteral("--mount"),
                                     QStringLiteral("--"), program}
                         + arguments);
}

QByteArray FullDisk::run(const QStringList& command, int* exitCode) const
{
    QProcess process;
    prepare(process, command.first(), command.mid(1));
    process.start();
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

void FullDisk::fill()
{
    // Writing zeros until the disk refuses more; the failing write is the point.
    if (m_kind == Kind::tmpfs)
        run({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("cat /dev/zero > \"$0/.filler\" 2>/dev/null"), m_folder});
    // For the injector nothing is written; this flag alone makes processes prepared from now on
    // fail their writes.
    m_full = true;
}

std::optional<QByteArray> FullDisk::read(const QString& path) const
{
    int exitCode = 0;
    const QByteArray bytes = run({QStringLiteral("cat"), path}, &exitCode);
    // A failing cat, as for a missing file, gives nothing.
    return exitCode == 0 ? std::optional(bytes) : std::nullopt;
}

QStringList FullDisk::list(const QString& folder) const
{
    return QString::fromLocal8Bit(run({QStringLiteral("ls"), QStringLiteral("-A"), folder})).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace velnora::test
