/*
 * Runs the X11 dictation service until its event loop ends. It takes the per-user lock, clears
 * recordings an earlier run left, builds the X11 shortcut and typing backends around one shared
 * typing tracker, and exposes the controller on the session bus. SIGINT, SIGTERM and the loss of
 * the X display all end the loop the same way, through QCoreApplication::quit. After that, work in
 * progress is cancelled and the loop's status is returned as the exit status.
 */
#include "core/shell/DictationService.h"

#include "common/Log.h"
#include "core/audio/LeftoverTakes.h"
#include "core/controller/LiveDictation.h"
#include "core/shell/DictationBus.h"
#include "core/shell/InstanceLock.h"
#include "core/shell/UnixSignals.h"
#include "desktop/x11/X11DisplayWatch.h"
#include "desktop/x11/X11KeyboardBackend.h"
#include "desktop/x11/X11KeyboardLayout.h"
#include "desktop/x11/X11TextSink.h"
#include "desktop/x11/X11TypingTracker.h"

#include <QCoreApplication>
#include <QDir>

namespace velnora {

int runDictationService(QTextStream& err)
{
    const InstanceLock instance(InstanceLock::defaultPath());
    // Returns 1 either way: an empty error means another instance owns the lock, anything else
    // means the file could not be opened or locked.
    if (!instance.held()) {
        if (!instance.error().isEmpty())
            err << "velnora: cannot take the single-instance lock: " << instance.error() << Qt::endl;
        else
            err << "velnora: Velnora is already running." << Qt::endl;
        return 1;
    }
    // Runs only after the lock is held, so a start that is turned away leaves the temporary folder
    // alone.
    if (const int removed = removeLeftoverTakes(QDir::tempPath()))
        log::info(QStringLiteral("Removed %1 recording(s) left by an earlier run").arg(removed));

    // Started with a display, the service belongs to that desktop session and ends with it.
    const auto display = X11DisplayWatch::open();
    if (display) {
        QObject::connect(display.get(), &X11DisplayWatch::lost, QCoreApplication::instance(), [&err] {
            const QString message = QStringLiteral("The X display is gone; Velnora stops.");
            log::error(message);
            err << "velnora: " << message << Qt::endl;
            QCoreApplication::quit();
        });
    }

    // The shortcut backend and the sink share this one tracker.
    auto typing = std::make_shared<X11TypingTracker>();
    X11KeyboardBackend keyboard(typing);
    X11TextSink sink(typing);
    X11KeyboardLayout layout;
    Shortcut::setKeyboardLayout(&layout);

    LiveDictation dictation(keyboard, sink);
    AppController& controller = dictation.controller();

    // Declared after the controller's owner, so it is destroyed first and never outlives the
    // controller it refers to.
    DictationBus bus(controller);
    QString busError;
    // A failed publish is only logged; the service keeps running without the bus methods.
    if (!bus.publish(&busError))
        log::error(QStringLiteral("session bus unavailable: ") + busError);

    UnixSignals signals;
    QObject::connect(&signals, &UnixSignals::terminationRequested, QCoreApplication::instance(), &QCoreApplication::quit);

    const QString state = controller.hotkeyActive()
        ? controller.triggerDescription()
        : QStringLiteral("the shortcut is off (no X display with XInput 2.1 and XTEST); use velnora toggle");
    log::info(QStringLiteral("Velnora is running: ") + state);
    err << "Velnora is running: " << state << (controller.shortcut().isFnKey() && controller.hotkeyActive()
                                                    ? QStringLiteral(" (Right Ctrl plays fn on X11).")
                                                    : QStringLiteral("."))
        << Qt::endl;

    const int status = QCoreApplication::exec();
    controller.cancelRecording();
    controller.cancelTranscription();
    // The layout is a local that is about to be destroyed, so Shortcut must stop pointing at it
    // first.
    Shortcut::setKeyboardLayout(nullptr);
    log::info(QStringLiteral("Velnora stopped"));
    return status;
}

} // namespace velnora
