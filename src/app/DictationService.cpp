/*
 * Runs Velnora as a long-lived service, and only one at a time, guarded by an instance lock. It
 * loads the desktop backends for keys and text, builds LiveDictation on top of them, publishes its
 * AppController on the session bus, and shows the settings, panel and indicator only when the
 * application is a QGuiApplication. After logging how the shortcut can be used, it runs the Qt
 * event loop. When the loop ends, it takes things down in a set order before returning the exit
 * status.
 */
#include "app/DictationService.h"

#include "common/Log.h"
#include "core/audio/LeftoverTakes.h"
#include "core/controller/LiveDictation.h"
#include "core/shell/DictationBus.h"
#include "core/shell/InstanceLock.h"
#include "core/shell/UnixSignals.h"
#include "core/audio/FeedbackSettings.h"
#include "core/audio/MicrophoneChoice.h"
#include "core/audio/SoundPlayer.h"
#include "desktop/DesktopBackendLoader.h"
#include "desktop/DesktopSettingsOpener.h"
#include "desktop/CompositorWatch.h"
#include "desktop/DisplayServer.h"
#include "desktop/LoginItem.h"
#include "desktop/Permissions.h"
#include "ui/FileChooser.h"
#include "ui/indicator/IndicatorWindow.h"
#include "ui/panel/PanelWindow.h"
#include "ui/panel/TrayIcon.h"

#include "ondevice/ModelDownloadManager.h"
#include "ondevice/OnDevice.h"
#include "providers/ModelCatalog.h"
#include "providers/ProviderSettings.h"
#include "providers/SpeechService.h"
#include "text/TermStore.h"
#include "ui/Interface.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QDir>

namespace velnora {

int runDictationService(QTextStream& err)
{
    log::setStandardErrorFallback(true);
    const InstanceLock instance(InstanceLock::defaultPath());
    // An error text means the lock itself failed; no error means another instance holds it.
    if (!instance.held()) {
        if (!instance.error().isEmpty()) {
            err << "velnora: cannot take the single-instance lock: " << instance.error() << Qt::endl;
            return 1;
        }
        // Starting Velnora again brings up its window, as opening a running application does.
        if (!callDictationBus(QStringLiteral("Reopen")))
            return 0;
        err << "velnora: Velnora is already running." << Qt::endl;
        return 1;
    }
    // Recordings left in the temporary folder by an earlier run are deleted before any new take
    // starts.
    if (const int removed = removeLeftoverTakes(QDir::tempPath()))
        log::info(QStringLiteral("Removed %1 recording(s) left by an earlier run").arg(removed));

    const DesktopBackends backends = loadDesktopBackends();
    // Started with a display, the service belongs to that desktop session and ends with it.
    if (backends.display) {
        // err is captured by reference; it is used only while the event loop runs, inside this
        // function.
        QObject::connect(backends.display.get(), &DisplayWatch::lost, QCoreApplication::instance(), [&err] {
            const QString message = QStringLiteral("The X display is gone; Velnora stops.");
            log::error(message);
            err << "velnora: " << message << Qt::endl;
            QCoreApplication::quit();
        });
    }
    KeyboardBackend& keyboard = *backends.keyboard;
    TextSink& sink = *backends.sink;
    // Must come after the backends load and before LiveDictation is built on them.
    backends.nameShortcutKeys();

    LiveDictation dictation(keyboard, sink);
    AppController& controller = dictation.controller();

    DictationBus bus(controller);
    bus.setShortcutAdvice(backends.shortcutAdvice);
    QString busError;
    // A failed publish is only logged; the service keeps running without the bus commands.
    if (!bus.publish(&busError))
        log::error(QStringLiteral("session bus unavailable: ") + busError);

    UnixSignals signals;
    QObject::connect(&signals, &UnixSignals::terminationRequested, QCoreApplication::instance(), &QCoreApplication::quit);

    // The face, where there is a screen to show it on.
    const LoginItem::Environment startup = LoginItem::Environment::current();
    DesktopSettingsOpener opener(startup.desktops, startup.autostartDirectory);
    LoginItem loginItem(startup, &opener);
    // Trust is checked each time the lambda runs: both the keyboard and the text sink must be
    // trusted.
    Permissions permissions(dictation.microphone(), [&] { return keyboard.isTrusted() && sink.isTrusted(); }, opener);
    permissions.setAccessibilityAdvice(backends.advice);
    if (backends.canRequestAccess)
        permissions.setKeyboardRequest([&] {
            keyboard.requestAccess();
            sink.requestAccess();
            controller.startHotkeyIfPossible();
        });
    DesktopFileChooser files;
    const std::unique_ptr<CompositorWatch> compositor = DisplayServer::watchCompositor();
    std::unique_ptr<Interface> face;
    // A plain QCoreApplication has no screen, so it gets no face: the service runs headless,
    // driven over the bus.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        face = std::make_unique<Interface>(UiServices{Clock::system(), controller, dictation.indicator(),
                                                      ProviderSettings::shared(), FeedbackSettings::shared(),
                                                      SoundPlayer::shared(), MicrophoneChoice::shared(), loginItem,
                                                      permissions, TermStore::shared(), files, ModelCatalog::shared(),
                                                      ModelDownloadManager::shared(), SpeechService::shared(), *compositor,
                                                      [] { OnDevice::unloadAll(); }, backends.focus.get(),
                                                      TrayIcon::available()});
        QObject::connect(face.get(), &Interface::quitRequested, QCoreApplication::instance(), &QCoreApplication::quit);
        QObject::connect(&bus, &DictationBus::settingsRequested, face.get(), &Interface::showSettings);
        QObject::connect(&bus, &DictationBus::panelRequested, face.get(), [&] { face->showPanel(); });
        QObject::connect(&bus, &DictationBus::reopenRequested, face.get(), &Interface::reopen);
        face->indicator().onShown = [](QQuickWindow& window) { DisplayServer::showOnEveryWorkspace(window); };
        // Before typing, the panel hands focus back and only then calls typeNow, so the text goes
        // to the window the user was in.
        dictation.typist().beforeTyping = [&face](std::function<void()> typeNow) {
            face->panel().handBackFocus(std::move(typeNow));
        };
        face->launch();
    }

    // Three cases: the active trigger's description; no advice, so the shortcut is held elsewhere
    // (or the keyboard problem named); or advice given, pointing to the begin, finish and toggle
    // commands.
    const QString state = controller.hotkeyActive() ? controller.triggerDescription()
        : backends.advice.isEmpty()
        ? QStringLiteral("the shortcut is off (%1); use velnora toggle")
              .arg(DisplayServer::keyboardProblem().value_or(QStringLiteral("another program holds it")))
        : QStringLiteral("the shortcut is off; use velnora begin and velnora finish, or velnora toggle");
    if (!backends.advice.isEmpty()) {
        log::journal(backends.advice, log::Level::Error);
        err << "velnora: " << backends.advice << Qt::endl;
    }
    // Shown once: the terminal gets the line below, the journal this one.
    log::journal(QStringLiteral("Velnora is running: ") + state);
    err << "Velnora is running: " << state << '.' << Qt::endl;

    const int status = QCoreApplication::exec();
    // Cleared before face.reset, because the callback uses face and must not run once the face is
    // gone.
    dictation.typist().beforeTyping = nullptr;
    face.reset();
    // Any take in progress is cancelled before the dictation objects are destroyed at the end of
    // this function.
    controller.cancelRecording();
    controller.cancelTranscription();
    Shortcut::setKeyboardLayout(nullptr);
    log::info(QStringLiteral("Velnora stopped"));
    return status;
}

} // namespace velnora
