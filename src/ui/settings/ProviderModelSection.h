#pragma once

#include "providers/LocalModelVariant.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace velnora {

class Clock;
class FileChooser;
class ModelDownloadManager;
class ProviderSettings;
class Timer;

// The on-device model as the providers pane shows it: the variant switch, the model row's texts
// and controls, and the progress area with sizes and download speed, all following the shared
// download manager.
class ProviderModelSection final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the providers pane")
    Q_PROPERTY(QVariantList variants READ variants CONSTANT)
    Q_PROPERTY(QString variant READ variant NOTIFY variantChanged)
    Q_PROPERTY(QString description READ description NOTIFY variantChanged)
    Q_PROPERTY(QString title READ title NOTIFY variantChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY figuresChanged)
    Q_PROPERTY(QString controls READ controls NOTIFY stateChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY figuresChanged)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY figuresChanged)
    Q_PROPERTY(QString sizes READ sizes NOTIFY figuresChanged)
    Q_PROPERTY(QString speed READ speed NOTIFY figuresChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY stateChanged)
    Q_PROPERTY(bool canInstallFromFolder READ canInstallFromFolder NOTIFY stateChanged)
    Q_PROPERTY(QString readyNotice READ readyNotice CONSTANT)
    // The switch for the engine's narrow arithmetic: the onDevicePrecision preference, on for "fast".
    Q_PROPERTY(bool fastArithmetic READ fastArithmetic WRITE setFastArithmetic NOTIFY fastArithmeticChanged)
public:
    // How often the speed is measured, and over how many of the latest measurements.
    static constexpr std::chrono::milliseconds speedSampling{1000};
    static constexpr int speedWindow = 5;

    ProviderModelSection(ProviderSettings& settings, ModelDownloadManager& downloads, Clock& clock, FileChooser& files,
                 std::function<void()> unloadOnDevice, QObject* parent = nullptr);
    ~ProviderModelSection() override;

    // A byte count as a file size in megabytes or gigabytes ("245.3 MB", "1.62 GB").
    static QString fileSize(qint64 bytes);

    static QVariantList variants();
    bool fastArithmetic() const;
    void setFastArithmetic(bool fast);
    QString variant() const;
    QString description() const;
    QString title() const;
    // The manager's state by name: "absent", "listing", "downloading", "paused", "installing", "ready", "failed".
    QString state() const;
    bool busy() const;
    bool ready() const;
    QString subtitle() const;
    // Which controls the model row shows: "download", "spinner", "pause", "resume" or "remove".
    QString controls() const;
    bool showsProgress() const;
    double progress() const;
    QString progressLabel() const;
    QString sizes() const;
    // The download speed over the last few seconds ("4.2 MB/s"); empty until measured.
    QString speed() const;
    QString failureMessage() const;
    bool canInstallFromFolder() const;
    static QString readyNotice();

    // Stores the variant, shows its state and releases a model loaded for the other one.
    Q_INVOKABLE void chooseVariant(const QString& raw);
    Q_INVOKABLE void download();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void remove();
    // Asks for a checkpoint folder and installs the variant from it; a cancelled dialog does nothing.
    Q_INVOKABLE void installFromFolder();

Q_SIGNALS:
    void variantChanged();
    void stateChanged();
    void figuresChanged();
    void fastArithmeticChanged();

private:
    void followState();
    void sampleSpeed();

    ProviderSettings& m_settings;
    ModelDownloadManager& m_downloads;
    Clock& m_clock;
    FileChooser& m_files;
    std::function<void()> m_unloadOnDevice;
    std::unique_ptr<Timer> m_speedTimer;
    // (time, completed bytes) of the latest measurements, oldest first.
    QList<std::pair<std::chrono::milliseconds, qint64>> m_samples;
};

} // namespace velnora
