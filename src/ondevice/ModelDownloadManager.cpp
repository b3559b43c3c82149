/*
 * Installs one model variant, either by downloading its checkpoint files from the hub or by
 * importing a folder, and tracks state, byte counts and the current file for the interface.
 * start() fetches the repository listing, and listed() keeps only checkpoint files and totals
 * their sizes. downloadNext() skips files already in place, then runs a Transfer that appends to a
 * hidden partial file and resumes it with Range requests. A finished file is checked for length
 * and checksum, then moved into place, and after the last one the verifier loads the folder before
 * the completion marker is written. Each run takes a new m_run number, and callbacks that carry an
 * older number are ignored. m_runVariant stays fixed for the run while m_variant follows the pane.
 */
#include "ondevice/ModelDownloadManager.h"

#include "common/Log.h"
#include "common/SafeFile.h"
#include "ondevice/Background.h"
#include "ondevice/FileDigest.h"
#include "ondevice/ModelImport.h"
#include "providers/HttpExchange.h"
#include "providers/ProviderSettings.h"
#include "providers/SpeechError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace velnora {
namespace {

// Creates `path` with any missing parents; the system's description of a failure.
std::optional<QString> makeFolder(const QString& path)
{
    // The error_code overload reports failure instead of throwing, and a folder that already
    // exists is not an error.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
    if (error)
        return QString::fromStdString(error.message());
    return std::nullopt;
}

// "sub/config.json" gives "config.json", the name shown as the current file.
QString lastComponent(const QString& path) { return path.section(u'/', -1); }

// The most a file without a listed size may take: every such file is a small JSON or text file.
constexpr qint64 unsizedFileLimit = 64LL * 1024 * 1024;

} // namespace

// One file in flight: its body is appended to the partial file, resuming it with a Range
// request when the file already holds bytes.
class ModelDownloadManager::Transfer final : public QObject {
public:
    // restart: the server's answer cannot continue the partial file, so it is deleted and the file
    // is fetched from zero. oversized: more bytes came than the limit allows.
    enum class Outcome { finished, failed, restart, oversized };
    using Report = std::function<void(Outcome, const QString& message)>;
    using Progress = std::function<void(qint64 bytesWritten)>;

    // A body that goes past the listed size (or the limit for unsized files) is refused.
    Transfer(HttpSession& session, Clock& clock, QString partial, QString path, std::optional<qint64> listedSize, const ModelHub& hub)
        : m_session(session), m_clock(clock), m_file(partial), m_path(path), m_listedSize(listedSize),
          m_limit(listedSize.value_or(unsizedFileLimit)), m_hub(hub) { }

    // Destroying a transfer abandons its exchange and closes the file, whatever state it is in.
    ~Transfer() override { stop(); }

    // Opens the partial file and sends the request; false with a description when the partial
    // file cannot be opened.
    bool begin(const QUrl& url, Progress progress, Report report, QString* error)
    {
        m_progress = std::move(progress);
        m_report = std::move(report);
        // Unbuffered: every byte received is on disk, so a download stopped anyhow resumes after it.
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
            *error = m_file.errorString();
            return false;
        }
        // The partial file's length is where the download resumes. For example, 1000 bytes on disk
        // give the header "Range: bytes=1000-".
        m_offset = m_file.size();
        request(url);
        return true;
    }

    // Stops without reporting; the partial file keeps what has arrived.
    void stop()
    {
        if (m_exchange)
            m_exchange->abandon();
        m_exchange = nullptr;
        if (m_file.isOpen())
            m_file.close();
    }

    qint64 offset() const { return m_offset; }

private:
    void request(const QUrl& url)
    {
        m_url = url;
        HttpRequest request{"GET", url, {}, idleTimeout};
        // m_offset is unchanged while redirects are followed, so each hop asks for the same range.
        if (m_offset > 0)
            request.headers.append({"Range", "bytes=" + QByteArray::number(m_offset) + '-'});
        // A file may take as long as it takes while bytes keep coming.
        m_exchange = HttpExchange::receive(m_session, m_clock, HttpLimits{idleTimeout, std::chrono::milliseconds(0), 0}, request,
                                           {[this](int status, const HttpHeaders& headers) { head(status, headers); },
                                            [this](QByteArrayView data) { write(data); }},
                                           [this](const HttpAnswer& answer) { finished(answer); });
    }

    void head(int status, const HttpHeaders& headers)
    {
        const QByteArray location = headerValue(headers, "Location");
        // A relative Location is resolved against the address just requested, and request()
        // updates m_url at every hop.
        const QUrl target = location.isEmpty() ? QUrl() : m_url.resolved(QUrl::fromEncoded(location));
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        // A redirect to an address that cannot be read leads nowhere: it stands as the answer.
        if (redirect && target.isValid() && !target.isEmpty())
            redirected(target);
        else
            accept(status, headers);
    }

    // The hub hands large files to its CDN: followed over HTTPS only, or within the hub itself.
    void redirected(const QUrl& target)
    {
        // The count covers the whole transfer: the sixth redirect fails.
        if (++m_redirects > maxRedirects) {
            end(Outcome::failed, TransportError::tooManyRedirects().description);
        } else if (m_hub.allowsRedirect(target)) {
            // The current exchange is abandoned before the new one is sent, so only one feeds this
            // file at a time.
            m_exchange->abandon();
            request(target);
        } else {
            end(Outcome::failed, QStringLiteral("Could not download %1: the hub sent it on to %2, which is not a secure address.")
                                     .arg(m_path, target.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
        }
    }

    // Decides, when the answer's head arrives, what to do with its body.
    void accept(int status, const HttpHeaders& headers)
    {
        // A partial answer must start exactly at our offset. With offset 1000, "bytes
        // 1000-4999/5000" is accepted, while "bytes 0-4999/5000" ends in a restart.
        if (status == 206 && m_offset > 0) {
            static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-"));
            const auto match = range.match(QString::fromLatin1(headerValue(headers, "Content-Range")));
            if (!match.hasMatch() || match.captured(1).toLongLong() != m_offset)
                return end(Outcome::restart, QString());
        } else if (status == 200 || status == 206) {
            // The whole file after all: what the partial file held is replaced.
            if (m_offset > 0 && !m_file.resize(0))
                return end(Outcome::failed, QStringLiteral("Could not save %1: %2").arg(m_path, m_file.errorString()));
            m_offset = 0;
        } else if (status == 416 && m_offset > 0) {
            return end(Outcome::restart, QString());
        } else {
            return end(Outcome::failed, QStringLiteral("Could not download %1 from Hugging Face (HTTP %2).").arg(m_path).arg(status));
        }
        m_accepted = true;
    }

    void write(QByteArrayView bytes)
    {
        // The room left is the limit minus what the file already holds. For example, listed 5000,
        // offset 1000 and 3500 received leave 500, so a 600-byte chunk is oversized.
        if (bytes.size() > m_limit - m_offset - m_received) {
            end(Outcome::oversized, m_listedSize ? QStringLiteral("Could not download %1: the hub sent more than its listed %2 bytes.")
                                                       .arg(m_path)
                                                       .arg(m_limit)
                                                 : QStringLiteral("Could not download %1: the hub sent more than %2 bytes for a file it lists no size for.")
                                                       .arg(m_path)
                                                       .arg(m_limit));
            return;
        }
        if (m_file.write(bytes.data(), bytes.size()) != bytes.size()) {
            end(Outcome::failed, QStringLiteral("Could not save %1: %2").arg(m_path, m_file.errorString()));
            return;
        }
        m_received += bytes.size();
        // Progress counts every byte in the partial file, including the ones from earlier runs.
        m_progress(m_offset + m_received);
    }

    // The body came whole (a cut one is a transport failure), or the exchange failed.
    void finished(const HttpAnswer& answer)
    {
        m_exchange = nullptr;
        if (answer.error)
            return end(Outcome::failed, answer.error->description);
        // No head was accepted, so the head has already been ended or redirected, and there is
        // nothing to report.
        if (!m_accepted)
            return;
        if (!m_file.flush())
            return end(Outcome::failed, QStringLiteral("Could not save %1: %2").arg(m_path, m_file.errorString()));
        end(Outcome::finished, QString());
    }

    void end(Outcome outcome, const QString& message)
    {
        stop();
        // The owner may destroy this transfer from the report.
        const Report report = m_report;
        report(outcome, message);
    }

    static constexpr int maxRedirects = 5;

    HttpSession& m_session;
    Clock& m_clock;
    QFile m_file;
    QString m_path;
    std::optional<qint64> m_listedSize;
    qint64 m_limit;
    const ModelHub m_hub;
    QPointer<HttpExchange> m_exchange;
    QUrl m_url;
    int m_redirects = 0;
    Progress m_progress;
    Report m_report;
    qint64 m_offset = 0;
    qint64 m_received = 0;
    bool m_accepted = false;
};

ModelDownloadManager::Dependencies ModelDownloadManager::Dependencies::standard()
{
    // The variant is read from the settings once, when the manager is built.
    return {Clock::system(), ModelHub::shared(), ModelVerifier::engine(), ProviderSettings::shared().localModel()};
}

ModelDownloadManager::ModelDownloadManager(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_variant(m_deps.variant)
    , m_runVariant(m_deps.variant)
    , m_listingSession(makeSession())
    , m_session(makeSession())
{
    // The state starts from what is on disk: ready with its size, or absent.
    refreshState();
}

ModelDownloadManager::~ModelDownloadManager()
{
    // The transfer only has deleteLater() scheduled, while a listing still in flight is deleted at
    // once.
    dropTransfer();
    if (m_listing)
        delete m_listing.data();
}

ModelDownloadManager& ModelDownloadManager::shared()
{
    static ModelDownloadManager* manager = new ModelDownloadManager(Dependencies::standard());
    return *manager;
}

QString ModelDownloadManager::partialPath(const QString& destination)
{
    const QFileInfo info(destination);
    // "…/config.json" becomes "…/.config.json.partial". The leading dot hides it from
    // installedSize().
    return info.dir().filePath(u'.' + info.fileName() + QStringLiteral(".partial"));
}

bool ModelDownloadManager::isBusy() const
{
    return m_state == State::listing || m_state == State::downloading || m_state == State::installing;
}

double ModelDownloadManager::progress() const
{
    // Capped at 1, because an unsized file can add bytes beyond the listed total. For example, 120
    // of 100 shows as 1.0.
    if (m_totalBytes < 1)
        return 0;
    return std::min(1.0, double(m_completedBytes) / double(m_totalBytes));
}

void ModelDownloadManager::setVariant(LocalModelVariant variant)
{
    const bool changed = variant != m_variant;
    m_variant = variant;
    if (changed)
        Q_EMIT variantChanged();
    // Runs even when the variant did not change. While a run is busy, nothing changes on screen.
    refreshState();
}

void ModelDownloadManager::setVariantName(const QString& name)
{
    // A name that is not a known variant is ignored.
    if (const auto variant = LocalModelVariants::fromRaw(name))
        setVariant(*variant);
}

void ModelDownloadManager::refreshState()
{
    if (!isBusy())
        showInstalledState();
}

void ModelDownloadManager::showInstalledState()
{
    if (LocalModel::isInstalled(m_variant)) {
        setTotalBytes(LocalModel::installedSize(m_variant));
        setCompletedBytes(m_totalBytes);
        setState(State::ready);
    } else {
        setTotalBytes(0);
        setCompletedBytes(0);
        setState(State::absent);
    }
}

void ModelDownloadManager::setState(State state, const QString& message)
{
    // A signal is emitted only when the state or the message actually changes.
    if (state == m_state && message == m_message)
        return;
    m_state = state;
    m_message = message;
    Q_EMIT stateChanged();
}

void ModelDownloadManager::setCompletedBytes(qint64 bytes)
{
    if (bytes == m_completedBytes)
        return;
    m_completedBytes = bytes;
    Q_EMIT completedBytesChanged();
    Q_EMIT progressChanged();
}

void ModelDownloadManager::setTotalBytes(qint64 bytes)
{
    if (bytes == m_totalBytes)
        return;
    m_totalBytes = bytes;
    Q_EMIT totalBytesChanged();
    Q_EMIT progressChanged();
}

void ModelDownloadManager::setCurrentFile(const QString& name)
{
    if (name == m_currentFile)
        return;
    m_currentFile = name;
    Q_EMIT currentFileChanged();
}

void ModelDownloadManager::fail(const QString& message)
{
    dropTransfer();
    log::error(QStringLiteral("Model download of %1 failed: %2").arg(LocalModelVariants::raw(m_runVariant), message));
    setState(State::failed, message);
}

void ModelDownloadManager::dropTransfer()
{
    if (!m_transfer)
        return;
    // Released before stop() and deleted later, because this can run from inside the transfer's
    // own report, and the transfer must outlive that call.
    Transfer* transfer = m_transfer.release();
    transfer->stop();
    transfer->deleteLater();
}

void ModelDownloadManager::start()
{
    // Absent, failed or paused may start. A start from paused begins a fresh run, and any partial
    // files from before are resumed.
    if (isBusy() || m_state == State::ready)
        return;
    // Callbacks capture this number. A cancel or a newer run raises it and turns their results
    // into no-ops.
    const quint64 run = ++m_run;
    m_runVariant = m_variant;
    m_files.clear();
    m_fileIndex = 0;
    m_settledBytes = 0;
    setCurrentFile(QString());
    setCompletedBytes(0);
    setTotalBytes(0);
    setState(State::listing);
    log::info(QStringLiteral("Model download of %1 started").arg(LocalModelVariants::raw(m_runVariant)));

    if (const auto error = makeFolder(LocalModel::folder(m_runVariant))) {
        fail(*error);
        return;
    }
    const HttpRequest request{"GET", LocalModel::listingURL(m_runVariant, m_deps.hub), {}, listingTimeout};
    // The listing has its own limits: two minutes in all and a body of at most 16 MiB.
    m_listing = HttpExchange::send(*m_listingSession, m_deps.clock,
                                   HttpLimits{listingTimeout, std::chrono::minutes(2), 16 * 1024 * 1024}, request, {},
                                   [this, guard = QPointer<ModelDownloadManager>(this), run](const HttpAnswer& answer) {
        // Dropped if the manager is gone, the run is stale, or the state has already moved on.
        if (!guard || run != m_run || m_state != State::listing)
            return;
        if (answer.error) {
            fail(answer.error->description);
            return;
        }
        if (answer.status != 200) {
            fail(QStringLiteral("Could not read the model listing from Hugging Face (HTTP %1).").arg(answer.status));
            return;
        }
        QString error;
        const auto entries = RemoteModelFile::decodeListing(answer.body, &error);
        if (!entries) {
            fail(error);
            return;
        }
        QList<RemoteModelFile> files;
        for (const RemoteModelFile& entry : *entries) {
            // Directories and files outside the checkpoint list are never downloaded.
            if (entry.isFile() && LocalModel::isCheckpointFile(entry.path, m_runVariant))
                files.append(entry);
        }
        listed(run, files);
    });
}

void ModelDownloadManager::listed(quint64, const QList<RemoteModelFile>& files)
{
    m_files = files;
    qint64 total = 0;
    for (const RemoteModelFile& file : files) {
        // Unsized files count as 0. A sum that overflows qint64 fails the whole run.
        if (__builtin_add_overflow(total, file.sizeOrZero(), &total)) {
            fail(QStringLiteral("The model listing gives file sizes no download can have."));
            return;
        }
    }
    setTotalBytes(total);
    if (files.isEmpty()) {
        fail(QStringLiteral("The model listing came back empty."));
        return;
    }
    setState(State::downloading);
    downloadNext();
}

void ModelDownloadManager::downloadNext()
{
    while (m_fileIndex < m_files.size()) {
        const RemoteModelFile& file = m_files[m_fileIndex];
        const QFileInfo destination(LocalModel::destination(file.path, m_runVariant));
        // A file counts as done only if it is in place at exactly its listed size; its checksum is
        // not checked again. A file with no listed size is always fetched anew.
        if (!destination.isFile() || !file.size || destination.size() != *file.size)
            break;
        m_settledBytes += *file.size;
        setCompletedBytes(m_settledBytes);
        ++m_fileIndex;
    }
    if (m_fileIndex >= m_files.size()) {
        finishDownloading();
        return;
    }
    const RemoteModelFile file = m_files[m_fileIndex];
    setCurrentFile(lastComponent(file.path));

    const QString destination = LocalModel::destination(file.path, m_runVariant);
    if (const auto error = makeFolder(QFileInfo(destination).path())) {
        fail(QStringLiteral("Could not save %1: %2").arg(file.path, *error));
        return;
    }
    const QString partial = partialPath(destination);
    // A partial file as long as the whole file (or longer) cannot be resumed.
    if (file.size && QFileInfo(partial).size() >= *file.size)
        QFile::remove(partial);

    auto transfer = std::make_unique<Transfer>(*m_session, m_deps.clock, partial, file.path, file.size, m_deps.hub);
    Transfer* current = transfer.get();
    QString error;
    const bool begun = transfer->begin(LocalModel::fileURL(file.path, m_runVariant, m_deps.hub),
        [this, current](qint64 written) {
            // Progress from a transfer that has been dropped, or that arrives after a pause, is
            // ignored.
            if (m_transfer.get() == current && m_state == State::downloading)
                setCompletedBytes(m_settledBytes + written);
        },
        [this, current, partial](Transfer::Outcome outcome, const QString& message) {
            // Reports from a transfer that is no longer current are ignored.
            if (m_transfer.get() != current)
                return;
            switch (outcome) {
            case Transfer::Outcome::finished:
                transferFinished();
                break;
            case Transfer::Outcome::failed:
                fail(message);
                break;
            case Transfer::Outcome::oversized:
                // What came is not the listed file: none of it is kept.
                dropTransfer();
                QFile::remove(partial);
                setCompletedBytes(m_settledBytes);
                fail(message);
                break;
            // m_fileIndex is unchanged, so downloadNext() starts the same file again with no
            // partial file.
            case Transfer::Outcome::restart:
                dropTransfer();
                QFile::remove(partial);
                if (m_state == State::downloading)
                    downloadNext();
                break;
            }
        },
        &error);
    // The transfer was never stored and is destroyed on return.
    if (!begun) {
        fail(QStringLiteral("Could not save %1: %2").arg(file.path, error));
        return;
    }
    m_transfer = std::move(transfer);
    // A resumed file shows the bytes it already holds straight away.
    setCompletedBytes(m_settledBytes + current->offset());
}

void ModelDownloadManager::transferFinished()
{
    dropTransfer();
    if (m_fileIndex >= m_files.size())
        return;
    const RemoteModelFile file = m_files[m_fileIndex];
    const QString partial = partialPath(LocalModel::destination(file.path, m_runVariant));
    const qint64 size = QFileInfo(partial).size();
    // A file with no listed size is accepted at any length.
    if (file.size && size != *file.size) {
        // The bytes that came are a true beginning of the file: the next start continues them.
        fail(QStringLiteral("The download of %1 ended after %2 of its %3 bytes.").arg(file.path).arg(size).arg(*file.size));
        return;
    }
    if (!file.sha256) {
        placeFile();
        return;
    }
    const quint64 run = m_run;
    // The hash is computed off the main thread. The run number makes a cancel during hashing
    // discard the result.
    inBackground([partial] { return sha256OfFile(partial); },
                 [this, guard = QPointer<ModelDownloadManager>(this), run, file, partial](const std::optional<QByteArray>& digest) {
        if (!guard || run != m_run)
            return;
        // A digest that could not be computed also fails to match, because the listed one is
        // present here.
        if (digest != file.sha256) {
            QFile::remove(partial);
            setCompletedBytes(m_settledBytes);
            fail(QStringLiteral("%1 did not match the hub's checksum and was deleted; it is downloaded again on the next try.")
                     .arg(file.path));
            return;
        }
        placeFile();
    });
}

void ModelDownloadManager::placeFile()
{
    const RemoteModelFile file = m_files[m_fileIndex];
    const QString destination = LocalModel::destination(file.path, m_runVariant);
    // The partial file is moved onto its final name, and the file counts as settled only once that
    // move succeeds.
    if (const auto failure = SafeFile::moveIntoPlace(partialPath(destination), destination)) {
        fail(QStringLiteral("Could not save %1: %2").arg(file.path, *failure));
        return;
    }
    m_settledBytes += file.sizeOrZero();
    setCompletedBytes(m_settledBytes);
    ++m_fileIndex;
    if (m_state == State::downloading)
        downloadNext();
}

void ModelDownloadManager::finishDownloading()
{
    setState(State::installing);
    setCurrentFile(QString());
    const quint64 run = m_run;
    const LocalModelVariant variant = m_runVariant;
    // The verifier loads the downloaded folder. The marker is written only after it succeeds.
    m_deps.verifier->verify(variant, LocalModel::folder(variant),
                            [this, guard = QPointer<ModelDownloadManager>(this), run, variant](const std::optional<QString>& error) {
        if (!guard || run != m_run || m_state != State::installing)
            return;
        if (error) {
            fail(QStringLiteral("The files downloaded but the model would not load: ") + *error);
            return;
        }
        // The empty marker is the last step; until it exists, the variant does not count as
        // installed.
        if (const auto failure = SafeFile::write(LocalModel::completionMarker(variant), {})) {
            fail(QStringLiteral("Could not save .complete: ") + *failure);
            return;
        }
        log::info(QStringLiteral("Model %1 installed").arg(LocalModelVariants::raw(variant)));
        if (variant != m_variant) {
            // The pane moved to the other variant meanwhile: show that one.
            setState(State::absent);
            refreshState();
            return;
        }
        setTotalBytes(LocalModel::installedSize(variant));
        setCompletedBytes(m_totalBytes);
        setState(State::ready);
    });
}

void ModelDownloadManager::pause()
{
    // Pausing needs a live transfer, so a pause during hashing or between files does nothing.
    if (m_state != State::downloading || !m_transfer)
        return;
    setState(State::paused);
    // What has arrived stays in the partial file, from which resume() continues.
    dropTransfer();
}

void ModelDownloadManager::resume()
{
    if (m_state != State::paused)
        return;
    setState(State::downloading);
    // The same file list is used again: finished files are skipped by their size, and the current
    // one resumes from its partial file.
    downloadNext();
}

void ModelDownloadManager::cancel()
{
    // An installed model is removed by deleteModel(), never by a cancel; an import keeps it until
    // the copy has loaded, so it runs to its end.
    if (m_state == State::ready || m_importing)
        return;
    // With no run under way, the pane's variant is the one cleared; otherwise it is the variant of
    // the run.
    const LocalModelVariant target = m_state == State::absent ? m_variant : m_runVariant;
    // Raising the run number turns pending listing, hash and verifier callbacks into no-ops.
    ++m_run;
    if (m_listing) {
        delete m_listing.data();
        m_listing = nullptr;
    }
    dropTransfer();
    m_files.clear();
    m_fileIndex = 0;
    m_settledBytes = 0;
    setCompletedBytes(0);
    setTotalBytes(0);
    setCurrentFile(QString());
    // The whole folder goes, partial files included, so the next start downloads everything again.
    QDir(LocalModel::folder(target)).removeRecursively();
    setState(State::absent);
}

void ModelDownloadManager::deleteModel()
{
    if (m_state != State::ready)
        return;
    // A failure to remove is only logged; the state still becomes absent.
    if (const auto error = LocalModel::remove(m_variant))
        log::error(QStringLiteral("Removing model %1 failed: %2").arg(LocalModelVariants::raw(m_variant), *error));
    setCompletedBytes(0);
    setTotalBytes(0);
    setState(State::absent);
}

void ModelDownloadManager::importFolder(const QString& folder)
{
    // Unlike start(), an import may replace a ready variant.
    if (isBusy())
        return;
    const quint64 run = ++m_run;
    m_runVariant = m_variant;
    // While this is set, cancel() does nothing.
    m_importing = true;
    m_files.clear();
    setCurrentFile(QString());
    setCompletedBytes(0);
    setTotalBytes(0);
    setState(State::installing);
    const auto guard = QPointer<ModelDownloadManager>(this);
    importCheckpoint(m_runVariant, folder, *m_deps.verifier,
        [this, guard, run, verifier = m_deps.verifier](const std::optional<QString>& error) {
            if (!guard || run != m_run)
                return;
            m_importing = false;
            setCurrentFile(QString());
            if (error) {
                fail(*error);
                return;
            }
            // Shows whichever variant is current now, the imported one included.
            showInstalledState();
        },
        [this, guard, run](const ImportProgress& figures) {
            // Only figures from the current run, while it is still installing, reach the display.
            if (!guard || run != m_run || m_state != State::installing)
                return;
            setTotalBytes(figures.total);
            setCompletedBytes(figures.copied);
            setCurrentFile(figures.file);
        });
}

} // namespace velnora
