#include "support/ThrowAwayFolders.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test binary runs against throw-away settings and data folders, never the user's.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!velnora::test::useThrowAwayFolders(home))
        return 2;

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velnora"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
