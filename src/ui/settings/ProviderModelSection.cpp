/*
 * Presents the on-device Whisper model to the providers pane as QML properties. Every reading is
 * taken live from the settings object and the shared download manager, and their signals are
 * forwarded as variantChanged, stateChanged and figuresChanged. The variant switch updates both
 * settings and manager, then queues the on-device unload. The only state kept here is a short list
 * of timed byte counts. A timer fills it while the manager is downloading, and the list gives the
 * shown speed.
 */
#include "ui/settings/ProviderModelSection.h"

#include "common/Clock.h"
#include "common/PlatformTexts.h"
#include "ondevice/ModelDownloadManager.h"
#include "providers/ProviderSettings.h"
#include "ui/FileChooser.h"

#include <QMetaEnum>
#include <QVariantMap>

namespace velnora {
namespace {

using State = ModelDownloadManager::State;

// A number with at most `decimals` decimals, without trailing zeros ("1.6", "245", "0").
QString compact(double value, int decimals)
{
    // Fixed-point text first, then trailing zeros are trimmed. For example 1.60 with 2 decimals
    // becomes "1.6", and 245.0 with 1 decimal becomes "245".
    QString text = QString::number(value, 'f', decimals);
    // Trimming only happens when there is a decimal point. Without this check, "100" (0 decimals)
    // would lose its zeros and read "1".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        // A value such as "245.0" is left with a bare point once its zeros are gone, so the point
        // is dropped too.
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString describe(LocalModelVariant variant)
{
    switch (variant) {
    case LocalModelVariant::turbo:
        return QStringLiteral("Fastest. Excellent on English and other well-resourced languages, weaker on the rest.");
    case LocalModelVariant::accurate:
        return QStringLiteral("Slower and larger, but markedly better on Persian, Arabic and other lower-resource languages.");
    }
    // Reached only for a value outside the two listed variants, which gets an empty description.
    return {};
}

} // namespace

ProviderModelSection::ProviderModelSection(ProviderSettings& settings, ModelDownloadManager& downloads, Clock& clock, FileChooser& files,
                           std::function<void()> unloadOnDevice, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_downloads(downloads)
    , m_clock(clock)
    , m_files(files)
    , m_unloadOnDevice(std::move(unloadOnDevice))
    , m_speedTimer(clock.createTimer())
{
    // Both settings and manager report variant changes. The description follows the settings,
    // while the title and subtitle follow the manager.
    connect(&settings, &ProviderSettings::localModelChanged, this, &ProviderModelSection::variantChanged);
    connect(&settings, &ProviderSettings::onDevicePrecisionChanged, this, &ProviderModelSection::fastArithmeticChanged);
    connect(&downloads, &ModelDownloadManager::variantChanged, this, &ProviderModelSection::variantChanged);
    // The subtitle's language count and approximate size depend on the manager's variant, so a
    // variant change also refreshes the figures.
    connect(&downloads, &ModelDownloadManager::variantChanged, this, &ProviderModelSection::figuresChanged);
    connect(&downloads, &ModelDownloadManager::stateChanged, this, [this] {
        // followState runs before the signals so that the speed samples are already reset when QML
        // rereads speed.
        followState();
        Q_EMIT stateChanged();
        Q_EMIT figuresChanged();
    });
    for (auto figure : {&ModelDownloadManager::completedBytesChanged, &ModelDownloadManager::totalBytesChanged,
                        &ModelDownloadManager::currentFileChanged})
        connect(&downloads, figure, this, &ProviderModelSection::figuresChanged);
    // If the manager is already downloading when the section is built, speed sampling starts
    // straight away.
    followState();
}

ProviderModelSection::~ProviderModelSection() = default;

QString ProviderModelSection::fileSize(qint64 bytes)
{
    // From 999.95 MB on, megabytes would round to 1000.
    if (bytes >= 999'950'000)
        return compact(double(bytes) / 1e9, 2) + QStringLiteral(" GB");
    // Example: 245,300,000 bytes gives 245.3, shown as "245.3 MB". Example: 1,620,000,000 bytes is
    // above the threshold and gives "1.62 GB".
    return compact(double(bytes) / 1e6, 1) + QStringLiteral(" MB");
}

QVariantList ProviderModelSection::variants()
{
    QVariantList list;
    // Each entry is a map with "value" (the raw form chooseVariant accepts) and "label", in
    // LocalModelVariants::all() order.
    for (LocalModelVariant variant : LocalModelVariants::all()) {
        list << QVariantMap{{QStringLiteral("value"), LocalModelVariants::raw(variant)},
                            {QStringLiteral("label"), LocalModelVariants::displayName(variant)}};
    }
    return list;
}

QString ProviderModelSection::variant() const { return m_settings.localModelName(); }

// Uses the variant stored in settings, whereas title and subtitle use the manager's variant.
// chooseVariant sets both, so they normally agree.
QString ProviderModelSection::description() const { return describe(m_settings.localModel()); }

QString ProviderModelSection::title() const { return QStringLiteral("Whisper ") + LocalModelVariants::displayName(m_downloads.variant()); }

QString ProviderModelSection::state() const
{
    // Needs State registered with Qt's meta-object system. The enumerator's name becomes the
    // string QML compares against.
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(m_downloads.state())));
}

bool ProviderModelSection::busy() const { return m_downloads.isBusy(); }

bool ProviderModelSection::ready() const { return m_downloads.state() == State::ready; }

QString ProviderModelSection::subtitle() const
{
    const LocalModelVariant variant = m_downloads.variant();
    const QString languages = QString::number(LocalModelVariants::languageCount(variant)) + QStringLiteral(" languages");
    switch (m_downloads.state()) {
    case State::listing:
        return QStringLiteral("Looking up the file list…");
    case State::installing:
        return QStringLiteral("Verifying the model loads…");
    case State::ready:
        // Once installed, the subtitle shows the real byte total; otherwise it shows the variant's
        // approximate size.
        return QStringLiteral("Installed · ") + fileSize(m_downloads.totalBytes()) + QStringLiteral(" · ") + languages;
    case State::absent:
    case State::downloading:
    case State::paused:
    case State::failed:
        break;
    }
    return LocalModelVariants::approximateSize(variant) + QStringLiteral(" download · ") + languages
           + QStringLiteral(" · no internet needed afterwards");
}

QString ProviderModelSection::controls() const
{
    switch (m_downloads.state()) {
    case State::listing:
    case State::installing:
        return QStringLiteral("spinner");
    case State::downloading:
        return QStringLiteral("pause");
    case State::paused:
        return QStringLiteral("resume");
    case State::ready:
        return QStringLiteral("remove");
    case State::absent:
    case State::failed:
        break;
    }
    // Both a failed attempt and a missing model offer the download button again.
    return QStringLiteral("download");
}

// Paused is added alongside busy so the progress area stays on screen while a download is paused.
bool ProviderModelSection::showsProgress() const { return m_downloads.isBusy() || m_downloads.state() == State::paused; }

double ProviderModelSection::progress() const { return m_downloads.progress(); }

QString ProviderModelSection::progressLabel() const
{
    // While paused the label reads "Paused"; otherwise it names the file the manager is on.
    return m_downloads.state() == State::paused ? QStringLiteral("Paused") : m_downloads.currentFile();
}

QString ProviderModelSection::sizes() const
{
    return fileSize(m_downloads.completedBytes()) + QStringLiteral(" / ") + fileSize(m_downloads.totalBytes());
}

QString ProviderModelSection::speed() const
{
    // A rate needs two samples, so the text stays empty until the first timer tick after a
    // download stretch begins.
    if (m_samples.size() < 2)
        return {};
    const auto& [firstTime, firstBytes] = m_samples.first();
    const auto& [lastTime, lastBytes] = m_samples.last();
    const double seconds = std::chrono::duration<double>(lastTime - firstTime).count();
    // Uses the oldest and newest samples. Example: (0 ms, 0) and (5000 ms, 21,000,000) give
    // 4,200,000 bytes a second, shown as "4.2 MB/s". A drop in bytes counts as zero.
    const qint64 perSecond = qint64(double(std::max<qint64>(0, lastBytes - firstBytes)) / seconds);
    return fileSize(perSecond) + QStringLiteral("/s");
}

QString ProviderModelSection::failureMessage() const { return m_downloads.failureMessage(); }

bool ProviderModelSection::canInstallFromFolder() const { return !m_downloads.isBusy() && m_downloads.state() != State::paused; }

QString ProviderModelSection::readyNotice() { return PlatformTexts::onDeviceReadyNotice.toString(); }

void ProviderModelSection::chooseVariant(const QString& raw)
{
    const auto chosen = LocalModelVariants::fromRaw(raw);
    // Ignored for an unknown raw value or while the manager is busy. It also returns when settings
    // and manager both already hold the chosen variant. If only one of them differs, the call
    // still goes on and aligns both.
    if (!chosen || m_downloads.isBusy() || (*chosen == m_settings.localModel() && *chosen == m_downloads.variant()))
        return;
    m_settings.setLocalModel(*chosen);
    m_downloads.setVariant(*chosen);
    // A model loaded for the other variant is released once this click has been handled.
    QMetaObject::invokeMethod(&m_downloads, [unload = m_unloadOnDevice] { unload(); }, Qt::QueuedConnection);
}

bool ProviderModelSection::fastArithmetic() const { return m_settings.fastOnDevice(); }

void ProviderModelSection::setFastArithmetic(bool fast) { m_settings.setFastOnDevice(fast); }

void ProviderModelSection::download() { m_downloads.start(); }

void ProviderModelSection::pause() { m_downloads.pause(); }

void ProviderModelSection::resume() { m_downloads.resume(); }

void ProviderModelSection::cancel() { m_downloads.cancel(); }

void ProviderModelSection::remove() { m_downloads.deleteModel(); }

void ProviderModelSection::installFromFolder()
{
    // Uses the same test as the canInstallFromFolder property, so the call does nothing during a
    // download, a pause or other busy states.
    if (!canInstallFromFolder())
        return;
    const QString folder = m_files.openFolder(QStringLiteral("Choose a folder holding a Whisper checkpoint for ") + title());
    if (!folder.isEmpty())
        m_downloads.importFolder(folder);
}

void ProviderModelSection::followState()
{
    // Speed is measured afresh for every stretch of downloading.
    m_samples.clear();
    if (m_downloads.state() != State::downloading) {
        m_speedTimer->stop();
        return;
    }
    // A sample is taken at the start of the stretch so that the first timer tick already gives two
    // samples and a speed.
    m_samples.append({m_clock.elapsed(), m_downloads.completedBytes()});
    // Every stretch of downloading starts a new measurement; leaving that state stops the timer,
    // so no samples pile up while paused.
    m_speedTimer->start(speedSampling, [this] { sampleSpeed(); }, true);
}

void ProviderModelSection::sampleSpeed()
{
    m_samples.append({m_clock.elapsed(), m_downloads.completedBytes()});
    // Keeps at most speedWindow + 1 samples, which is 6: five intervals of speedSampling, about
    // the last five seconds.
    while (m_samples.size() > speedWindow + 1)
        m_samples.removeFirst();
    // Each tick refreshes every figure, not only the speed.
    Q_EMIT figuresChanged();
}

} // namespace velnora
