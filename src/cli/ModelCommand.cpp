/*
 * Implements `model list`, `download`, `import` and `remove` for the local model variants. A
 * download drives a `ModelDownloadManager` while `waitFor` spins events until the manager settles.
 * Progress is drawn as a bar on a terminal, or as one line per file otherwise, and a self-pipe
 * turns Ctrl+C into a pause that a later run can resume. An import waits for the callback of
 * `importCheckpoint`. The exit status is 0 on success, 130 for a paused download and 1 on failure.
 */
#include "cli/CommandLine.h"

#include "ondevice/LocalModel.h"
#include "ondevice/ModelDownloadManager.h"
#include "ondevice/ModelImport.h"

#include <QDir>
#include <QEventLoop>
#include <QSocketNotifier>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace velnora::cli {
namespace {

QString bytesText(qint64 bytes)
{
    // Decimal units are used: 1500000000 gives "1.50 GB", 2345678 gives "2.3 MB" and 999 gives
    // "999 B".
    if (bytes >= 1000LL * 1000 * 1000)
        return QString::number(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
    if (bytes >= 1000LL * 1000)
        return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1000)
        return QString::number(double(bytes) / 1e3, 'f', 1) + QStringLiteral(" kB");
    return QString::number(bytes) + QStringLiteral(" B");
}

bool variantArgument(const QString& text, Io& io, LocalModelVariant& variant)
{
    const auto parsed = LocalModelVariants::fromRaw(text);
    if (!parsed) {
        fail(io, QStringLiteral("the variant must be turbo or accurate (see velnora model list)."));
        return false;
    }
    variant = *parsed;
    return true;
}

// `WaitForMoreEvents` blocks until an event arrives, so `done` is checked again only after some
// event is handled. The condition must be changed by signals or callbacks delivered through the
// loop, or this never returns.
void waitFor(const std::function<bool()>& done)
{
    QEventLoop loop;
    while (!done())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

int list(Io& io)
{
    // A folder that exists while the variant is not installed is shown as a partial download, with
    // its size so far.
    for (LocalModelVariant variant : LocalModelVariants::all()) {
        const qint64 onDisk = LocalModel::installedSize(variant);
        QString status = QStringLiteral("not installed");
        if (LocalModel::isInstalled(variant))
            status = QStringLiteral("installed, %1 on disk").arg(bytesText(onDisk));
        else if (QFileInfo::exists(LocalModel::folder(variant)))
            status = QStringLiteral("not installed, %1 downloaded").arg(bytesText(onDisk));
        // Negative field widths pad to the left, lining up the name and title columns.
        io.out << QStringLiteral("%1  %2  %3 download  %4")
                      .arg(LocalModelVariants::raw(variant), -8)
                      .arg(LocalModelVariants::title(variant), -22)
                      .arg(LocalModelVariants::approximateSize(variant), status)
               << '\n'
               << "          " << LocalModelVariants::detail(variant) << '\n';
    }
    io.out << "Models are kept in " << QDir::toNativeSeparators(LocalModel::baseDirectory()) << Qt::endl;
    return 0;
}

// Ctrl+C during a download: a self-pipe turns the signal into an event-loop callback.
int signalPipe[2] = {-1, -1};

// The handler only calls `write`, which may be called from a signal handler. The write end is
// non-blocking, so a full pipe never stalls the handler, and its result is ignored.
void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

class InterruptGuard {
public:
    // If the pipe cannot be created, no notifier or handler is installed, so Ctrl+C keeps its
    // previous behaviour and the destructor restores nothing.
    explicit InterruptGuard(std::function<void()> onInterrupted)
    {
        if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [onInterrupted = std::move(onInterrupted)] {
            char byte;
            // All pending bytes are drained, so several quick Ctrl+C presses lead to one callback
            // per activation.
            while (::read(signalPipe[0], &byte, 1) > 0) { }
            onInterrupted();
        });
        // The previous SIGINT action is saved in `m_previous` so the destructor can put it back.
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_previous);
    }
    // The old action is restored only when the constructor replaced it, which is exactly when a
    // notifier exists.
    ~InterruptGuard()
    {
        if (m_notifier)
            ::sigaction(SIGINT, &m_previous, nullptr);
    }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previous = {};
};

int download(LocalModelVariant variant, Io& io)
{
    auto dependencies = ModelDownloadManager::Dependencies::standard();
    dependencies.variant = variant;
    ModelDownloadManager manager(dependencies);
    const QString title = LocalModelVariants::title(variant);
    // If the manager is already `ready` when constructed, the variant is installed and nothing is
    // fetched.
    if (manager.state() == ModelDownloadManager::State::ready) {
        io.out << title << " is already installed." << Qt::endl;
        return 0;
    }
    const bool terminal = ::isatty(STDOUT_FILENO);
    int shown = -1;
    QString shownFile;
    // Nothing is drawn unless the per-mille progress or the current file changed. On a terminal,
    // '\r' redraws a 30-character bar in place. For example, progress 0.4567 gives permille 456,
    // 13 '#' and "45.6%". Without a terminal, a line is printed only when a new, non-empty file
    // begins.
    const auto render = [&] {
        const int permille = int(manager.progress() * 1000);
        if (permille == shown && manager.currentFile() == shownFile)
            return;
        const bool newFile = manager.currentFile() != shownFile;
        shown = permille;
        shownFile = manager.currentFile();
        if (!terminal) {
            if (newFile && !shownFile.isEmpty())
                io.out << "Downloading " << shownFile << Qt::endl;
            return;
        }
        constexpr int width = 30;
        const int filled = permille * width / 1000;
        io.out << "\r[" << QString(filled, u'#') << QString(width - filled, u'-') << "] "
               << QString::number(permille / 10.0, 'f', 1).rightJustified(5) << "%  "
               << bytesText(manager.completedBytes()) << " of " << bytesText(manager.totalBytes()) << "  "
               << shownFile.leftJustified(24) << Qt::flush;
    };
    QObject::connect(&manager, &ModelDownloadManager::completedBytesChanged, render);
    QObject::connect(&manager, &ModelDownloadManager::currentFileChanged, render);
    // On entering `installing`, the bar's line is ended first, so the verification message starts
    // on a fresh line.
    QObject::connect(&manager, &ModelDownloadManager::stateChanged, [&] {
        if (manager.state() == ModelDownloadManager::State::installing) {
            if (terminal)
                io.out << '\n';
            io.out << "Verifying the model loads..." << Qt::endl;
        }
    });
    // Ctrl+C pauses the manager rather than killing the process. The guard restores the old
    // handler when `download` returns.
    InterruptGuard interrupt([&] { manager.pause(); });

    io.out << "Downloading " << title << " (" << LocalModelVariants::approximateSize(variant) << ") from "
           << LocalModel::listingURL(variant).adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString() << Qt::endl;
    manager.start();
    using State = ModelDownloadManager::State;
    // These four states end the wait. `absent`, like `failed`, falls to the default branch and
    // reports `failureMessage()`.
    waitFor([&] {
        const State state = manager.state();
        return state == State::ready || state == State::failed || state == State::paused || state == State::absent;
    });
    switch (manager.state()) {
    case State::ready:
        io.out << "Installed " << title << " (" << bytesText(manager.totalBytes()) << ") in "
               << QDir::toNativeSeparators(LocalModel::folder(variant)) << Qt::endl;
        return 0;
    case State::paused:
        if (terminal)
            io.out << '\n';
        io.out << "Paused. Run velnora model download " << LocalModelVariants::raw(variant) << " again to resume."
               << Qt::endl;
        // 130 is the usual exit status of a process stopped by SIGINT (128 + 2).
        return 130;
    default:
        if (terminal)
            io.out << Qt::endl;
        return fail(io, manager.failureMessage());
    }
}

int import(LocalModelVariant variant, const QString& folder, Io& io)
{
    io.out << "Copying " << QDir::toNativeSeparators(folder) << " and verifying that it loads..." << Qt::endl;
    // The outer optional stays empty until the callback runs; the inner one then holds an error
    // message, or nothing on success.
    std::optional<std::optional<QString>> outcome;
    const auto verifier = ModelVerifier::engine();
    importCheckpoint(variant, QDir(folder).absolutePath(), *verifier, [&](const std::optional<QString>& error) { outcome = error; });
    waitFor([&] { return outcome.has_value(); });
    if (*outcome)
        return fail(io, **outcome);
    io.out << "Installed " << LocalModelVariants::title(variant) << " (" << bytesText(LocalModel::installedSize(variant))
           << ") in " << QDir::toNativeSeparators(LocalModel::folder(variant)) << Qt::endl;
    return 0;
}

int remove(LocalModelVariant variant, Io& io)
{
    const QString title = LocalModelVariants::title(variant);
    // Only the folder's existence is checked, so a partly downloaded variant is removed as well;
    // an absent folder is reported and still counts as success.
    if (!QFileInfo::exists(LocalModel::folder(variant))) {
        io.out << title << " is not installed." << Qt::endl;
        return 0;
    }
    if (const auto error = LocalModel::remove(variant))
        return fail(io, *error);
    io.out << "Removed " << title << '.' << Qt::endl;
    return 0;
}

} // namespace

// Each action needs its exact number of words, or the usage line is printed. The initial `turbo`
// is only used after `variantArgument` has overwritten it.
int model(const QStringList& arguments, Io& io)
{
    QCommandLineParser parser;
    if (!parse(parser, arguments, io))
        return 1;
    const QStringList words = parser.positionalArguments();
    const QString action = words.value(0);
    LocalModelVariant variant = LocalModelVariant::turbo;
    if (action == u"list" && words.size() == 1)
        return list(io);
    if (action == u"download" && words.size() == 2)
        return variantArgument(words[1], io, variant) ? download(variant, io) : 1;
    if (action == u"import" && words.size() == 3)
        return variantArgument(words[1], io, variant) ? import(variant, words[2], io) : 1;
    if (action == u"remove" && words.size() == 2)
        return variantArgument(words[1], io, variant) ? remove(variant, io) : 1;
    return fail(io, QStringLiteral("use model list, model download VARIANT, model import VARIANT FOLDER or model remove VARIANT."));
}

} // namespace velnora::cli
