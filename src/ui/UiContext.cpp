#include "ui/UiContext.h"

#include "core/audio/CueSound.h"
#include "core/audio/FeedbackSettings.h"
#include "core/controller/AppController.h"
#include "desktop/LoginItem.h"
#include "desktop/Shortcut.h"
#include "desktop/ShortcutRecorder.h"
#include "common/PlatformTexts.h"
#include "providers/ProviderSettings.h"
#include "text/Languages.h"
#include "ui/AppVersion.h"
#include "ui/PermissionPoll.h"
#include "ui/settings/AboutPaneModel.h"
#include "ui/settings/ProviderPaneModel.h"
#include "ui/settings/SettingsNavigator.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QVariantMap>

namespace velnora {
namespace {

const char* const contextProperty = "velnoraUiContext";

} // namespace

UiContext::UiContext(const UiServices& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_panelPermissions(std::make_unique<PermissionPoll>(PermissionPoll::Role::panel, services.permissions,
                                                          services.controller, services.clock))
    , m_panePermissions(std::make_unique<PermissionPoll>(PermissionPoll::Role::pane, services.permissions,
                                                         services.controller, services.clock))
    , m_aboutPane(std::make_unique<AboutPaneModel>(services.controller, services.providers, services.permissions,
                                                  services.clock))
    , m_navigator(std::make_unique<SettingsNavigator>())
    , m_recorder(std::make_unique<ShortcutRecorder>())
{
    AppController& controller = services.controller;
    m_recorder->setShortcut(controller.shortcut());
    connect(&controller, &AppController::shortcutChanged, m_recorder.get(),
            [this, &controller] { m_recorder->setShortcut(controller.shortcut()); });
    connect(m_recorder.get(), &ShortcutRecorder::shortcutEdited, &controller, &AppController::setShortcut);
    connect(&services.providers, &ProviderSettings::providerChanged, this, &UiContext::providerNameChanged);
    connect(&services.controller, &AppController::languageChanged, this, &UiContext::languageNameChanged);
    connect(&services.controller, &AppController::shortcutChanged, this, &UiContext::shortcutChanged);
    connect(&services.loginItem, &LoginItem::stateChanged, this, &UiContext::loginItemChanged);
    connect(&services.controller, &AppController::statusChanged, this, &UiContext::statusChanged);
}

UiContext::~UiContext() = default;

void UiContext::install(QQmlEngine& engine)
{
    engine.setProperty(contextProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

UiContext* UiContext::create(QQmlEngine* engine, QJSEngine*)
{
    auto* context = qobject_cast<UiContext*>(engine->property(contextProperty).value<QObject*>());
    Q_ASSERT_X(context, "UiContext::create", "the engine has no interface context installed");
    // The engine must not delete what the application owns.
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

QString UiContext::version() { return AppVersion::version(); }
QString UiContext::build() { return AppVersion::build(); }

QString UiContext::providerName() const { return SpeechProviders::name(m_services.providers.provider()); }

QString UiContext::languageName() const { return Languages::name(m_services.controller.language()); }

QString UiContext::languageNameFor(const QString& code) { return Languages::name(code); }

ProviderPaneModel* UiContext::providerPane(QObject* owner)
{
    auto* model = new ProviderPaneModel({m_services.providers, m_services.catalog, m_services.downloads, m_services.speech,
                                         m_services.clock, m_services.files, m_services.unloadOnDevice},
                                        owner);
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

QVariantList UiContext::cueSounds()
{
    QVariantList list;
    for (CueSound sound : CueSounds::all) {
        list << QVariantMap{{QStringLiteral("value"), CueSounds::storedText(sound)},
                            {QStringLiteral("label"), CueSounds::label(sound)}};
    }
    return list;
}

QVariantList UiContext::activationModes()
{
    QVariantList list;
    for (ActivationMode mode : ActivationModes::all()) {
        list << QVariantMap{{QStringLiteral("value"), ActivationModes::raw(mode)},
                            {QStringLiteral("label"), ActivationModes::label(mode)},
                            {QStringLiteral("detail"), ActivationModes::detail(mode)}};
    }
    return list;
}

QString UiContext::fnKeyName() { return Shortcut::fnRoleKey().name.toString(); }

void UiContext::pickStartSound(const QString& stored)
{
    m_services.feedback.setStartSoundText(stored);
    play(m_services.feedback.startSound(), m_services.player);
}

void UiContext::pickStopSound(const QString& stored)
{
    m_services.feedback.setStopSoundText(stored);
    play(m_services.feedback.stopSound(), m_services.player);
}

QString UiContext::status() const
{
    return QString::fromLatin1(
        QMetaEnum::fromType<AppController::Status>().valueToKey(int(m_services.controller.status())));
}

QString UiContext::loginItemState() const
{
    return QString::fromLatin1(QMetaEnum::fromType<LoginItem::State>().valueToKey(int(m_services.loginItem.state())));
}

QString UiContext::fnNotice() { return Shortcut::fnRoleKey().notice.toString(); }

QVariantMap UiContext::platformTexts()
{
    return {
        {QStringLiteral("generalPaneSubtitle"), PlatformTexts::generalPaneSubtitle.toString()},
        {QStringLiteral("aboutTagline"), PlatformTexts::aboutTagline.toString()},
        {QStringLiteral("aboutRequires"), PlatformTexts::aboutRequires.toString()},
        {QStringLiteral("aboutPrivacy"), PlatformTexts::aboutPrivacy.toString()},
        {QStringLiteral("welcomeHeading"), PlatformTexts::welcomeHeading.toString()},
        {QStringLiteral("welcomeDetail"), PlatformTexts::welcomeDetail.toString()},
        {QStringLiteral("trayOnlyChip"), PlatformTexts::trayOnlyChip.toString()},
        {QStringLiteral("permissionsMockHeading"), PlatformTexts::permissionsMockHeading.toString()},
        {QStringLiteral("permissionsIntro"), PlatformTexts::permissionsIntro.toString()},
        {QStringLiteral("doneDetail"), PlatformTexts::doneDetail.toString()},
        {QStringLiteral("doneFootnote"), PlatformTexts::doneFootnote.toString()},
    };
}

QString UiContext::loginItemNotice() const
{
    return LoginItem::message(m_services.loginItem.state()).value_or(QString());
}

QString UiContext::loginItemAction() const
{
    return LoginItem::actionTitle(m_services.loginItem.state()).value_or(QString());
}

void UiContext::resetShortcut() { m_services.controller.setShortcut(Shortcut{}); }

bool UiContext::shortcutIsDefault() const { return m_services.controller.shortcut() == Shortcut{}; }

bool UiContext::shortcutIsFnKey() const { return m_services.controller.shortcut().isFnKey(); }

} // namespace velnora
