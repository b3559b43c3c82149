#pragma once

#include "common/Clock.h"
#include "ondevice/LocalModel.h"
#include "ondevice/ModelVerifier.h"

#include <QFile>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace velnora {

class HttpExchange;
class HttpSession;

// Downloads a variant's checkpoint from the model hub, one listed file at a time, then loads
// it once and writes the completion marker. Lives on the main thread; its properties drive
// the providers pane.
//
// A file in flight is written to a hidden partial file beside its destination
// (".<name>.partial"); that file is the resume data. pause() keeps it, resume() and every
// later start() (even in another process) continue it with a Range request, and cancel()
// removes the whole folder. A partial file belongs to its own destination, so what was
// fetched for one file is never applied to another.
//
// Nothing from the hub is trusted: a file takes at most its listed size, counts as complete
// only at exactly that size and, when the listing gives its SHA-256, only with that digest
// (checked off the main thread before the file is renamed into place; a mismatch deletes it).
// Redirects are followed to HTTPS only, or within the hub itself.
class ModelDownloadManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY stateChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(qint64 completedBytes READ completedBytes NOTIFY completedBytesChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY totalBytesChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString currentFile READ currentFile NOTIFY currentFileChanged)
    Q_PROPERTY(QString variant READ variantName WRITE setVariantName NOTIFY variantChanged)
public:
    enum class State { absent, listing, downloading, paused, installing, ready, failed };
    Q_ENUM(State)

    struct Dependencies {
        Clock& clock;
        ModelHub hub;
        std::shared_ptr<ModelVerifier> verifier;
        LocalModelVariant variant = LocalModelVariant::turbo;

        // The system clock, the hub from the environment, the Whisper engine as verifier and
        // the provider settings' chosen variant.
        static Dependencies standard();
    };

    static constexpr std::chrono::milliseconds listingTimeout{30000};
    // A download that moves no byte for this long fails.
    static constexpr std::chrono::milliseconds idleTimeout{60000};

    explicit ModelDownloadManager(Dependencies dependencies, QObject* parent = nullptr);
    ~ModelDownloadManager() override;
    static ModelDownloadManager& shared();

    State state() const { return m_state; }
    // The message of `failed`; empty in every other state.
    QString failureMessage() const { return m_message; }
    bool isBusy() const;
    qint64 completedBytes() const { return m_completedBytes; }
    qint64 totalBytes() const { return m_totalBytes; }
    double progress() const;
    QString currentFile() const { return m_currentFile; }
    LocalModelVariant variant() const { return m_variant; }
    // Every assignment, even of the same variant, refreshes the state.
    void setVariant(LocalModelVariant variant);
    QString variantName() const { return LocalModelVariants::raw(m_variant); }
    void setVariantName(const QString& name);

    // The listed checkpoint files of the current run, in listing order.
    const QList<RemoteModelFile>& files() const { return m_files; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void cancel();
    // Removes the installed variant (the action "delete").
    Q_INVOKABLE void deleteModel();
    // Installs the current variant from a checkpoint folder already on disk: `installing` while
    // its files are copied (currentFile and the byte counts follow the copy) and loaded once, then
    // `ready`, or `failed` with an installed model left as it was. Nothing cancels it.
    Q_INVOKABLE void importFolder(const QString& folder);

    // The hidden file a download of `destination` is written to until it completes.
    static QString partialPath(const QString& destination);

Q_SIGNALS:
    void stateChanged();
    void completedBytesChanged();
    void totalBytesChanged();
    void progressChanged();
    void currentFileChanged();
    void variantChanged();

private:
    class Transfer;

    void refreshState();
    // Ready with the installed size, or absent, whatever the state was.
    void showInstalledState();
    void setState(State state, const QString& message = QString());
    void setCompletedBytes(qint64 bytes);
    void setTotalBytes(qint64 bytes);
    void setCurrentFile(const QString& name);
    void fail(const QString& message);
    void listed(quint64 run, const QList<RemoteModelFile>& files);
    void downloadNext();
    void transferProgress(qint64 bytesWritten);
    // Checks the finished file's size and, when listed, its SHA-256, then places it.
    void transferFinished();
    void placeFile();
    void transferFailed(const QString& message);
    void dropTransfer();
    void finishDownloading();

    Dependencies m_deps;
    State m_state = State::absent;
    QString m_message;
    qint64 m_completedBytes = 0;
    qint64 m_totalBytes = 0;
    QString m_currentFile;
    LocalModelVariant m_variant;
    // The variant whose files the current run fetches, fixed at start().
    LocalModelVariant m_runVariant;
    QList<RemoteModelFile> m_files;
    int m_fileIndex = 0;
    qint64 m_settledBytes = 0;
    // Raised by every start() and cancel(), so answers of an older run are dropped.
    quint64 m_run = 0;
    bool m_importing = false;
    std::unique_ptr<HttpSession> m_listingSession;
    std::unique_ptr<HttpSession> m_session;
    QPointer<HttpExchange> m_listing;
    std::unique_ptr<Transfer> m_transfer;
};

} // namespace velnora
