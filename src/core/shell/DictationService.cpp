#include "core/shell/DictationService.h"

#include "common/Log.h"
#include "core/controller/LiveDictation.h"
#include "core/shell/DictationBus.h"
#include "core/shell/UnixSignals.h"
#include "desktop/x11/X11KeyboardBackend.h"
#include "desktop/x11/X11KeyboardLayout.h"
#include "desktop/x11/X11TextSink.h"
#include "desktop/x11/X11TypingTracker.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace velnora {
namespace {

QString lockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("velnora-%1.lock").arg(::getuid()));
}

} // namespace

int runDictationService(QTextStream& err)
{
    QLockFile instance(lockPath());
    instance.setStaleLockTime(0);
    if (!instance.tryLock(0)) {
        err << "velnora: Velnora is already running." << Qt::endl;
        return 1;
    }

    auto typing = std::make_shared<X11TypingTracker>();
    X11KeyboardBackend keyboard(typing);
    X11TextSink sink(typing);
    X11KeyboardLayout layout;
    Shortcut::setKeyboardLayout(&layout);
    Shortcut::setFnRoleKey(keyboard.fnRoleKey());

    LiveDictation dictation(keyboard, sink);
    AppController& controller = dictation.controller();

    DictationBus bus(controller);
    QString busError;
    if (!bus.publish(&busError))
        log::error(QStringLiteral("session bus unavailable: ") + busError);

    UnixSignals signals;
    QObject::connect(&signals, &UnixSignals::terminationRequested, QCoreApplication::instance(), &QCoreApplication::quit);

    const QString state = controller.hotkeyActive()
        ? controller.triggerDescription()
        : QStringLiteral("the shortcut is off (no X display with XInput 2.1 and XTEST); use velnora toggle");
    log::info(QStringLiteral("Velnora is running: ") + state);
    err << "Velnora is running: " << state << '.' << Qt::endl;

    const int status = QCoreApplication::exec();
    controller.cancelRecording();
    controller.cancelTranscription();
    Shortcut::setKeyboardLayout(nullptr);
    log::info(QStringLiteral("Velnora stopped"));
    return status;
}

} // namespace velnora
