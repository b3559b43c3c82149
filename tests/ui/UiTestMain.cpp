/*
 * Starts a real QApplication with windows for the UI tests, after moving the settings folders to a
 * throw-away home, and then runs GoogleTest.
 */
#include "support/ThrowAwayFolders.h"
#include "ui/Interface.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Velnora_UiPlugin)

// Interface tests run a real application with windows, against throw-away settings folders.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Exits with 2 before any test runs if the throw-away folders cannot be set up.
    if (!velnora::test::useThrowAwayFolders(home))
        return 2;
    // A platform given in the environment is kept; otherwise windows render offscreen.
    setenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM").constData(), 1);
    // The last argument 0 keeps a Quick backend already set, and otherwise selects software
    // rendering.
    setenv("QT_QUICK_BACKEND", "software", 0);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velnora"));
    velnora::Interface::prepareApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
