#include "support/ThrowAwayFolders.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// For tests that borrow a real clipboard or read a real keymap: the binary runs as an X client
// of an Xvfb of its own, started before the application connects to it.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does) needs no server.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QTemporaryDir home;
    if (!velnora::test::useThrowAwayFolders(home))
        return 2;
    QProcess xvfb;
    xvfb.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                   QStringLiteral("-noreset")}); // no reset (and refused connections) when a client leaves
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(15000))
        number += xvfb.readAllStandardOutput();
    if (!number.contains('\n')) {
        std::fprintf(stderr, "Xvfb did not start (scripts/packages/x11.list): %s\n", xvfb.readAllStandardError().constData());
        return 2;
    }
    setenv("DISPLAY", (':' + number.trimmed()).constData(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    int status = 0;
    {
        QGuiApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Velnora"));
        QCoreApplication::setApplicationName(QStringLiteral("Velnora"));
        status = RUN_ALL_TESTS();
    }
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return status;
}
