#include "app/CommandDispatch.h"
#include "ondevice/OnDevice.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velnora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELNORA_VERSION));
    // The speech service transcribes `local` takes with the on-device recognizer.
    velnora::OnDevice::install();

    QTextStream out(stdout);
    QTextStream err(stderr);
    velnora::cli::Io io{out, err, [] {
                            QFile input;
                            return input.open(stdin, QIODevice::ReadOnly) ? input.readAll() : QByteArray();
                        }};
    return velnora::dispatch(QCoreApplication::arguments(), io);
}
