/*
 * Decides which kind of Qt application the invocation needs, names it, installs the on-device
 * recognizer and hands the command line to `velnora::dispatch`, whose result becomes the exit
 * status. `makeApplication` builds a widget-capable `QApplication` only for the service when a
 * screen is reachable; every other case gets a plain `QCoreApplication`. The `Io` given to the
 * dispatcher writes to standard output and error and reads standard input only when a command asks
 * for it.
 */
#include "app/CommandDispatch.h"
#include "ondevice/OnDevice.h"

#include "desktop/DisplayServer.h"
#include "ui/Interface.h"

#include <QApplication>
#include <QtQml/QQmlExtensionPlugin>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstring>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velnora_UiPlugin)

namespace {

// The service shows its face where there is a screen; every other command runs headless.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[])
{
    const auto is = [&](const char* option) { return std::strcmp(argv[1], option) == 0; };
    // The service is meant when there is no argument, or when the first one starts with '-' and is
    // not a help or version flag. For example, `velnora --foo` starts the service and `velnora
    // record x.flac` does not. Because `argc < 2` is tested first, `is` never reads a missing
    // `argv[1]`.
    const bool service = argc < 2 || (argv[1][0] == '-' && !is("--help") && !is("-h") && !is("--version") && !is("-v"));
    const bool xDisplay = velnora::DisplayServer::hasXDisplay();
    const bool screen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || xDisplay;
    if (service && screen) {
        // The platform is chosen before `QApplication` is constructed, since Qt reads
        // `QT_QPA_PLATFORM` then. An empty override leaves the environment as it was.
        const QByteArray platform = velnora::Interface::platformOverride(QProcessEnvironment::systemEnvironment(), xDisplay);
        if (!platform.isEmpty())
            qputenv("QT_QPA_PLATFORM", platform);
        auto app = std::make_unique<QApplication>(argc, argv);
        velnora::Interface::prepareApplication();
        return app;
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velnora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELNORA_VERSION));
    // The speech service transcribes `local` takes with the on-device recognizer.
    velnora::OnDevice::install();

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Standard input is read whole and only when `readInput` is called; if it cannot be opened the
    // reader returns an empty array.
    velnora::cli::Io io{out, err, [] {
                            QFile input;
                            return input.open(stdin, QIODevice::ReadOnly) ? input.readAll() : QByteArray();
                        }};
    // `QCoreApplication::arguments()` needs the application object, so dispatching must stay after
    // `makeApplication`.
    return velnora::dispatch(QCoreApplication::arguments(), io);
}
