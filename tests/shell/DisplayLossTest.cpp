#include "ServiceHome.h"
#include "X11Fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velnora::test;

namespace {

// The velnora service on an X server of its own that the test then kills, as a desktop
// session's end does. No sound server or session bus: neither is needed to start.
class DisplayLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        environment = home.apply(environment);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + home.filePath(QStringLiteral("no-pulse")));
    }
    void TearDown() override
    {
        for (auto* process : {&service, &replacement}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Starts an X server and the service on it; the service's output so far.
    QByteArray startOn(std::unique_ptr<QProcess>& xserver, QProcess& process)
    {
        QByteArray display;
        QString error;
        xserver = startXvfb(&display, &error);
        EXPECT_FALSE(display.isEmpty()) << error.toStdString();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELNORA_BINARY), {});
        QByteArray output;
        waitUntil([&] {
            output += process.readAllStandardError();
            return output.contains("Velnora is running") || process.state() == QProcess::NotRunning;
        }, 20s);
        return output;
    }

    ServiceHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<QProcess> firstX;
    std::unique_ptr<QProcess> secondX;
    QProcess service;
    QProcess replacement;
};

} // namespace

TEST_F(DisplayLossTest, TheServiceEndsWithItsDisplayAndANewSessionStartsAnother)
{
    QByteArray output = startOn(firstX, service);
    ASSERT_TRUE(output.contains("Velnora is running"))
        << "exit " << service.exitCode() << " (" << (service.exitStatus() == QProcess::CrashExit ? "crashed" : "normal")
        << ", " << service.error() << "): " << output.toStdString();

    firstX->kill();
    firstX->waitForFinished(5000);
    ASSERT_TRUE(waitUntil([&] {
        output += service.readAllStandardError();
        return service.state() == QProcess::NotRunning;
    }, 20s)) << "still running after its display died: " << output.toStdString();
    output += service.readAllStandardError();
    // Whichever notices first ends the process: our own watch (status 0), or the interface's X
    // connection, which Qt ends with status 1. Either way it ends by itself, no crash, and says why.
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(output.contains("velnora: The X display is gone; Velnora stops.")
                || output.contains("The X11 connection broke"))
        << output.toStdString();

    const QByteArray next = startOn(secondX, replacement);
    EXPECT_TRUE(next.contains("Velnora is running")) << next.toStdString();
    replacement.terminate();
    EXPECT_TRUE(replacement.waitForFinished(10000));
    EXPECT_EQ(replacement.exitCode(), 0);
    secondX->terminate();
    secondX->waitForFinished(5000);
}

TEST_F(DisplayLossTest, AStartRemovesTheTakesAKilledServiceLeft)
{
    const QDir tmp(home.filePath(QStringLiteral("tmp")));
    const QString left = QStringLiteral("Velnora-0F8FAD5B-D9CB-469F-A165-70867728950E.flac");
    const QString notATake = QStringLiteral("Velnora-notes.flac");
    for (const QString& name : {left, notATake}) {
        QFile file(tmp.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray output = startOn(firstX, service);
    ASSERT_TRUE(output.contains("Velnora is running")) << output.toStdString();
    EXPECT_EQ(tmp.entryList(QDir::Files), QStringList{notATake});
    service.terminate();
    EXPECT_TRUE(service.waitForFinished(10000));
    firstX->terminate();
    firstX->waitForFinished(5000);
}
