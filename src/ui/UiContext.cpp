/*
 * Builds the one QML singleton through which the views reach the application's shared objects. The
 * constructor makes the objects the context owns: a permission poll for each role, the About pane
 * model, the settings navigator and the shortcut recorder. It also wires signals so that the
 * recorder mirrors the controller's shortcut and the context's notify signals follow the provider,
 * language, status and compositing. install stores the context on an engine, and create, which the
 * QML engine calls for the singleton, reads it back, so install must run first. Pane models are
 * made on demand and belong to the object the view passes in.
 */
#include "ui/UiContext.h"

#include "core/controller/AppController.h"
#include "common/PlatformTexts.h"
#include "desktop/CompositorWatch.h"
#include "desktop/ShortcutRecorder.h"
#include "providers/ProviderSettings.h"
#include "text/Languages.h"
#include "ui/AppVersion.h"
#include "ui/PermissionPoll.h"
#include "ui/settings/AboutPaneModel.h"
#include "ui/settings/GeneralPaneModel.h"
#include "ui/settings/ProviderPaneModel.h"
#include "ui/settings/SettingsNavigator.h"
#include "ui/settings/ShortcutPaneModel.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QVariantMap>

namespace velnora {
namespace {

// The name of the dynamic engine property that carries the context from install to create.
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
    // Seeded before the connection is made, so the recorder shows the current shortcut even if
    // shortcutChanged never fires.
    m_recorder->setShortcut(controller.shortcut());
    connect(&controller, &AppController::shortcutChanged, m_recorder.get(),
            [this, &controller] { m_recorder->setShortcut(controller.shortcut()); });
    // An edit in the recorder is stored on the controller; if the controller then emits
    // shortcutChanged, the stored value comes back into the recorder through the connection above.
    connect(m_recorder.get(), &ShortcutRecorder::shortcutEdited, &controller, &AppController::setShortcut);
    // Each source signal is forwarded as the context's own notify signal, so QML bindings on
    // providerName, languageName, status and composited evaluate again.
    connect(&services.providers, &ProviderSettings::providerChanged, this, &UiContext::providerNameChanged);
    connect(&services.controller, &AppController::languageChanged, this, &UiContext::languageNameChanged);
    connect(&services.controller, &AppController::statusChanged, this, &UiContext::statusChanged);
    connect(&services.compositor, &CompositorWatch::activeChanged, this, &UiContext::compositedChanged);
}

UiContext::~UiContext() = default;

void UiContext::install(QQmlEngine& engine)
{
    // Stored as a QObject pointer in a QVariant on the engine itself, so each engine carries its
    // own context.
    engine.setProperty(contextProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

UiContext* UiContext::create(QQmlEngine* engine, QJSEngine*)
{
    // qobject_cast gives null when install was not called on this engine, and the assertion stops
    // there in debug builds.
    auto* context = qobject_cast<UiContext*>(engine->property(contextProperty).value<QObject*>());
    Q_ASSERT_X(context, "UiContext::create", "the engine has no interface context installed");
    // The engine must not delete what the application owns.
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

QString UiContext::version() { return AppVersion::version(); }
QString UiContext::build() { return AppVersion::build(); }

// The name is worked out on every read from the current provider; providerChanged drives the
// notify signal.
QString UiContext::providerName() const { return SpeechProviders::name(m_services.providers.provider()); }

QString UiContext::languageName() const { return Languages::name(m_services.controller.language()); }

// Static, so a view can name any language code and not only the current one.
QString UiContext::languageNameFor(const QString& code) { return Languages::name(code); }

ProviderPaneModel* UiContext::providerPane(QObject* owner)
{
    // The model is parented to owner and goes when owner is destroyed; C++ ownership keeps the
    // JavaScript engine from collecting it while a view still holds it.
    auto* model = new ProviderPaneModel({m_services.providers, m_services.catalog, m_services.downloads, m_services.speech,
                                         m_services.clock, m_services.files, m_services.unloadOnDevice},
                                        owner);
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

GeneralPaneModel* UiContext::generalPane(QObject* owner)
{
    auto* model = new GeneralPaneModel({m_services.loginItem, m_services.feedback, m_services.player, m_services.microphones,
                                        m_services.clock},
                                       owner);
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

ShortcutPaneModel* UiContext::shortcutPane(QObject* owner)
{
    // Same ownership rule as the other panes: owner's lifetime decides, not the JavaScript engine.
    auto* model = new ShortcutPaneModel(m_services.controller, owner);
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

QString UiContext::status() const
{
    // Turns the status value into its enum key name through Qt's meta-object data; a value with no
    // key gives null from valueToKey, and fromLatin1 turns that into an empty string.
    return QString::fromLatin1(
        QMetaEnum::fromType<AppController::Status>().valueToKey(int(m_services.controller.status())));
}

bool UiContext::composited() const { return m_services.compositor.isActive(); }

QVariantMap UiContext::platformTexts() const
{
    // m_services is a copy of the struct passed to the constructor, so trayShown is fixed for the
    // context's lifetime. It picks the texts for the welcome and done steps and for the tray chip.
    const bool tray = m_services.trayShown;
    return {
        {QStringLiteral("generalPaneSubtitle"), PlatformTexts::generalPaneSubtitle.toString()},
        {QStringLiteral("aboutTagline"), PlatformTexts::aboutTagline.toString()},
        {QStringLiteral("aboutRequires"), PlatformTexts::aboutRequires.toString()},
        {QStringLiteral("aboutPrivacy"), PlatformTexts::aboutPrivacy.toString()},
        {QStringLiteral("welcomeHeading"), (tray ? PlatformTexts::welcomeHeading : PlatformTexts::noTrayWelcomeHeading).toString()},
        {QStringLiteral("welcomeDetail"), (tray ? PlatformTexts::welcomeDetail : PlatformTexts::noTrayWelcomeDetail).toString()},
        {QStringLiteral("trayOnlyChip"), (tray ? PlatformTexts::trayOnlyChip : PlatformTexts::noTrayChip).toString()},
        {QStringLiteral("keyboardDialogText"), PlatformTexts::keyboardDialogText.toString()},
        {QStringLiteral("permissionsIntro"), PlatformTexts::permissionsIntro.toString()},
        {QStringLiteral("keyboardAccess"), PlatformTexts::keyboardAccess.toString()},
        {QStringLiteral("shortcutInactiveNotice"), PlatformTexts::shortcutInactiveNotice.toString()},
        {QStringLiteral("doneDetail"), (tray ? PlatformTexts::doneDetail : PlatformTexts::noTrayDoneDetail).toString()},
        {QStringLiteral("doneFootnote"), (tray ? PlatformTexts::doneFootnote : PlatformTexts::noTrayDoneFootnote).toString()},
    };
}

} // namespace velnora
