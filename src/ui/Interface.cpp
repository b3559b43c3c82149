/*
 * Builds and owns the user interface: one QML engine, a context installed into it, and the
 * settings, onboarding, panel, indicator and tray objects made from that engine and the passed
 * services. Requests from the context and the tray go to the show methods or are forwarded as
 * quitRequested. The static helpers set application-wide state before an Interface is built, and
 * the destructor takes the windows down in a fixed order.
 */
#include "ui/Interface.h"

#include "common/Preferences.h"
#include "ui/indicator/IndicatorWindow.h"
#include "ui/onboarding/OnboardingController.h"
#include "ui/panel/PanelWindow.h"
#include "ui/panel/TrayIcon.h"
#include "ui/settings/SettingsWindowController.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace velnora {

Interface::Interface(const UiServices& services, QObject* parent)
    : QObject(parent)
    , m_engine(std::make_unique<QQmlEngine>())
    , m_context(std::make_unique<UiContext>(services))
{
    // The import path and the context are set up first, ahead of the controllers below, which all
    // take the engine by reference.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_context->install(*m_engine);
    m_settings = std::make_unique<SettingsWindowController>(*m_engine);
    m_onboarding = std::make_unique<OnboardingController>(*m_engine, services);
    m_panel = std::make_unique<PanelWindow>(*m_engine, services.clock, services.focus);
    m_indicator = std::make_unique<IndicatorWindow>(*m_engine, services.indicator);
    m_tray = std::make_unique<TrayIcon>(services.controller);

    // The context and the tray can both ask for settings and for quitting. Each kind of request
    // reaches the same slot or signal, so either source acts alike.
    connect(m_context.get(), &UiContext::settingsRequested, this, &Interface::showSettings);
    connect(m_context.get(), &UiContext::welcomeRequested, this, &Interface::showWelcome);
    connect(m_context.get(), &UiContext::quitRequested, this, &Interface::quitRequested);
    connect(m_tray.get(), &TrayIcon::activated, this, &Interface::showPanel);
    connect(m_tray.get(), &TrayIcon::settingsRequested, this, &Interface::showSettings);
    connect(m_tray.get(), &TrayIcon::quitRequested, this, &Interface::quitRequested);
}

Interface::~Interface()
{
    // Windows go before the engine their items were made by.
    m_tray.reset();
    // The tray goes first, then these four in this order. m_context and m_engine are left to
    // member destruction, which runs in reverse declaration order and so frees the context before
    // the engine.
    m_indicator.reset();
    m_panel.reset();
    m_settings.reset();
    m_onboarding.reset();
}

void Interface::prepareApplication()
{
    // The process keeps running when its last window closes, since the windows are opened and
    // closed on demand.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Flat, small windows draw as fast in software, and a process that stays all day then
    // carries no graphics driver (about 90 MB resident with Mesa) and needs no OpenGL at all.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kestu.velnora"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/com.kestu.velnora.svg")));
    // Inter where it is installed; the desktop's own font otherwise.
    QFont font(QStringLiteral("Inter"));
    // QFontInfo reports the family actually matched, so equal names mean Inter was found.
    // Otherwise the application font is left untouched, and the 13 px size is never applied.
    if (QFontInfo(font).family() == font.family()) {
        font.setPixelSize(13);
        QGuiApplication::setFont(font);
    }
}

QByteArray Interface::platformOverride(const QProcessEnvironment& environment, bool x11Reachable)
{
    // A platform the user chose always wins: any non-empty QT_QPA_PLATFORM gives an empty answer.
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        return {};
    // Either variable is enough: XDG_SESSION_TYPE=x11 with WAYLAND_DISPLAY set still counts as
    // Wayland. On Wayland with x11Reachable true the answer is "xcb"; with x11Reachable false it
    // is empty.
    const bool wayland = environment.value(QStringLiteral("XDG_SESSION_TYPE")) == u"wayland"
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    return wayland && x11Reachable ? QByteArrayLiteral("xcb") : QByteArray();
}

void Interface::launch()
{
    // Onboarding decides for itself whether to show. The obsolete history key is then removed from
    // the stored preferences on every launch, whether or not it is present.
    m_onboarding->presentIfNeeded();
    Preferences().remove(obsoleteHistoryKey);
}

void Interface::reopen()
{
    // Once onboarding has been completed, a relaunch opens settings; before that, it opens the
    // welcome flow again.
    if (OnboardingController::hasCompleted())
        showSettings();
    else
        showWelcome();
}

void Interface::showPanel(std::optional<QRect> itemGeometry) { m_panel->toggle(itemGeometry); }

void Interface::showSettings() { m_settings->present(); }

void Interface::showWelcome() { m_onboarding->present(); }

} // namespace velnora
