/*
 * Backs the onboarding views with the state they bind to and the actions they invoke. It reads
 * grants from Permissions and writes choices straight into AppController and ProviderSettings.
 * Every step change goes through moveTo. Entering the permissions step starts the permission
 * watcher and the level meter, and leaving it stops them; entering the try-it step installs the
 * controller's practice sink, and leaving it removes the sink. Signals from the controller and the
 * provider settings are passed on as this model's own notify signals. dismiss, which the
 * destructor also runs, undoes whatever the current step switched on.
 */
#include "ui/onboarding/OnboardingModel.h"

#include "common/Clock.h"
#include "common/PlatformTexts.h"
#include "core/audio/SoundPlayer.h"
#include "core/controller/AppController.h"
#include "desktop/Permissions.h"
#include "providers/ProviderSettings.h"
#include "text/Languages.h"
#include "ui/onboarding/OnboardingTables.h"

#include <QVariantMap>

namespace velnora {

// The grants are read once here so the properties are right before the permissions step first
// refreshes them.
OnboardingModel::OnboardingModel(AppController& controller, Permissions& permissions, ProviderSettings& providers,
                                 Clock& clock, SoundPlayer& player, MicrophoneChoice& microphones, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_permissions(permissions)
    , m_providers(providers)
    , m_player(player)
    , m_watcher(clock.createTimer())
    , m_meter(microphones, clock)
    , m_microphoneGranted(permissions.microphoneGranted())
    , m_accessibilityGranted(permissions.accessibilityTrusted())
    , m_microphoneDenied(permissions.microphoneDenied())
{
    // canAdvance depends on both the step and the grants, so a change in either re-notifies it.
    connect(this, &OnboardingModel::stepChanged, this, &OnboardingModel::canAdvanceChanged);
    connect(this, &OnboardingModel::permissionsChanged, this, &OnboardingModel::canAdvanceChanged);
    // These are passed on so the views re-read texts that embed the shortcut, the activation mode,
    // the language or the provider.
    connect(&controller, &AppController::shortcutChanged, this, &OnboardingModel::shortcutTextsChanged);
    connect(&controller, &AppController::activationModeChanged, this, &OnboardingModel::shortcutTextsChanged);
    connect(&controller, &AppController::languageChanged, this, &OnboardingModel::languageChanged);
    connect(&providers, &ProviderSettings::providerChanged, this, &OnboardingModel::providerChanged);
}

// Keeps the controller from holding a sink that would call into this destroyed model.
OnboardingModel::~OnboardingModel() { dismiss(); }

void OnboardingModel::advance()
{
    // At done, next yields nothing, so advancing stops there. This does not consult canAdvance;
    // activatePrimary checks it.
    if (const auto next = OnboardingSteps::next(m_step))
        moveTo(*next, true);
}

void OnboardingModel::retreat()
{
    // At welcome there is no previous step, so nothing happens.
    if (const auto previous = OnboardingSteps::previous(m_step))
        moveTo(*previous, false);
}

void OnboardingModel::moveTo(OnboardingStep step, bool forward)
{
    // The step being left is kept so its side effects can be undone before the new step's are
    // started.
    const OnboardingStep left = m_step;
    m_goingForward = forward;
    m_step = step;
    if (left == OnboardingStep::permissions) {
        m_watcher->stop();
        m_meter.setActive(false);
    }
    // The sink is cleared only when this model installed it.
    if (left == OnboardingStep::tryIt && m_ownsSink) {
        m_controller.practiceSink = nullptr;
        m_ownsSink = false;
    }
    if (step == OnboardingStep::permissions) {
        // Refreshed at once so the view is current before the watcher's first tick, half a second
        // later.
        refreshPermissions();
        m_watcher->start(permissionWatchInterval, [this] { refreshPermissions(); }, true);
        m_meter.setActive(true);
    }
    if (step == OnboardingStep::tryIt) {
        m_controller.practiceSink = [this](const QString& transcript) { appendPractice(transcript); };
        m_ownsSink = true;
    }
    // Emitted last, when the watcher, meter and sink already match the new step.
    Q_EMIT stepChanged();
}

void OnboardingModel::dismiss()
{
    // Stops the watcher and meter whatever the step, so this may run more than once; the sink is
    // cleared only if owned.
    m_watcher->stop();
    m_meter.setActive(false);
    if (m_ownsSink) {
        m_controller.practiceSink = nullptr;
        m_ownsSink = false;
    }
}

bool OnboardingModel::watchingPermissions() const { return m_watcher->isActive(); }

void OnboardingModel::activatePrimary()
{
    // Keeps the permissions step from being left until canLeavePermissions holds.
    if (!canAdvance())
        return;
    // Quiet, and never piling up under quick presses.
    m_player.play(pressSound, {pressVolume, true});
    // next(done) is empty, so the last step completes instead of advancing.
    if (m_step == OnboardingStep::done)
        Q_EMIT completed();
    else
        advance();
}

void OnboardingModel::refreshPermissions()
{
    const bool microphone = m_permissions.microphoneGranted();
    const bool accessibility = m_permissions.accessibilityTrusted();
    const bool denied = m_permissions.microphoneDenied();
    // The watcher polls every 500 ms; returning here limits permissionsChanged to real changes.
    if (microphone == m_microphoneGranted && accessibility == m_accessibilityGranted && denied == m_microphoneDenied)
        return;
    // Computed before the stored flag is overwritten, so it is true only on a false-to-true change
    // and the hotkey is started once per arrival.
    const bool trustArrived = accessibility && !m_accessibilityGranted;
    m_microphoneGranted = microphone;
    m_accessibilityGranted = accessibility;
    m_microphoneDenied = denied;
    Q_EMIT permissionsChanged();
    // The shortcut works from the moment keys can be observed.
    if (trustArrived)
        m_controller.startHotkeyIfPossible();
}

void OnboardingModel::requestMicrophone()
{
    // Once denied, the request is replaced by opening the microphone privacy pane. The refresh
    // afterwards picks up any answer already given.
    if (m_microphoneDenied)
        m_permissions.openPrivacyPane(Permissions::microphoneAnchor);
    else
        m_permissions.requestMicrophone();
    refreshPermissions();
}

void OnboardingModel::requestAccessibility()
{
    // The first request sets accessibilityAsked, which turns the action into "Open Settings" and
    // the detail into the waiting text. Every request prompts again.
    if (!m_accessibilityAsked) {
        m_accessibilityAsked = true;
        Q_EMIT permissionsChanged();
    }
    m_permissions.promptAccessibility();
}

QString OnboardingModel::accessibilityAdvice() const { return m_permissions.accessibilityAdvice(); }

QString OnboardingModel::microphoneDetail() const
{
    // The switched-off text shows only while the microphone is denied and still not granted.
    if (m_microphoneDenied && !m_microphoneGranted)
        return PlatformTexts::microphoneSwitchedOff.toString();
    return QStringLiteral("So it can hear you. Audio is sent only while you are dictating, then deleted.");
}

QString OnboardingModel::microphoneAction() const
{
    return m_microphoneDenied ? QStringLiteral("Open Settings") : QStringLiteral("Grant");
}

QString OnboardingModel::accessibilityDetail() const
{
    if (accessibilityWaiting())
        return PlatformTexts::accessibilitySettingsOpened.toString();
    return QStringLiteral("So it can see your shortcut and type on your behalf.");
}

QString OnboardingModel::accessibilityAction() const
{
    return m_accessibilityAsked ? QStringLiteral("Open Settings") : QStringLiteral("Grant");
}

void OnboardingModel::appendPractice(const QString& transcript)
{
    // Takes are joined by one space, so "hello" then "world" give "hello world"; the first take
    // gets no leading space.
    if (!m_practiceText.isEmpty())
        m_practiceText += u' ';
    m_practiceText += transcript;
    m_practiceLanded = true;
    Q_EMIT practiceChanged();
}

// "Hold " in either mode: a press starts a take too, and the sentence reads the same.
QString OnboardingModel::tryItMessage() const
{
    return QStringLiteral("Hold ") + m_controller.shortcutDisplay()
        + QStringLiteral(", say anything, and let go. It lands in the box below — exactly the way it will land in any "
                         "other app.");
}

QString OnboardingModel::practicePlaceholder() const
{
    return QStringLiteral("Hold ") + m_controller.shortcutDisplay() + QStringLiteral(" and speak…");
}

QString OnboardingModel::recapShortcut() const
{
    // Any mode other than hold reads as press, e.g. a shortcut shown as X in hold mode gives "X ·
    // hold".
    const bool hold = m_controller.activationMode() == ActivationMode::hold;
    return m_controller.shortcutDisplay() + QStringLiteral(" · ") + (hold ? QStringLiteral("hold") : QStringLiteral("press"));
}

QString OnboardingModel::recapLanguage() const { return Languages::shortName(m_controller.language()); }

QString OnboardingModel::recapFlag() const { return Languages::flag(m_controller.language()); }

QVariantList OnboardingModel::languageChips()
{
    QVariantList chips;
    // Codes that Languages::find does not know are skipped, so the chips keep the table's order
    // minus those codes.
    for (const QString& code : OnboardingTables::chipLanguageCodes()) {
        if (const Language* language = Languages::find(code)) {
            chips << QVariantMap{{QStringLiteral("code"), language->code},
                                 {QStringLiteral("flag"), language->flag()},
                                 {QStringLiteral("shortName"), language->shortName()}};
        }
    }
    return chips;
}

void OnboardingModel::selectLanguage(const QString& code) { m_controller.setLanguage(code); }

QVariantList OnboardingModel::providerRows() const
{
    QVariantList rows;
    // One row per provider, in SpeechProviders::all order. The raw value here is what
    // selectProvider receives back.
    for (SpeechProvider provider : SpeechProviders::all()) {
        const auto intro = OnboardingTables::providerIntro(provider);
        const bool selected = provider == m_providers.provider();
        // The chosen provider's row shows its selectedDetail in place of its detail.
        rows << QVariantMap{{QStringLiteral("raw"), SpeechProviders::raw(provider)},
                            {QStringLiteral("symbol"), intro.symbol},
                            {QStringLiteral("name"), SpeechProviders::name(provider)},
                            {QStringLiteral("needsKey"), SpeechProviders::requiresKey(provider)},
                            {QStringLiteral("detail"), selected ? intro.selectedDetail : intro.detail},
                            {QStringLiteral("selected"), selected}};
    }
    return rows;
}

QString OnboardingModel::providerName() const { return SpeechProviders::name(m_providers.provider()); }

QString OnboardingModel::providerSymbol() const
{
    return OnboardingTables::providerIntro(m_providers.provider()).symbol;
}

void OnboardingModel::selectProvider(const QString& raw) { m_providers.setProviderName(raw); }

} // namespace velnora
