/*
 * Checks LoginItem against an autostart desktop entry inside a temporary folder, so no real user
 * settings are touched. The fixture builds an Environment whose autostart folder, executable and
 * desktop names all point into that folder. writeEntry writes an entry with the executable filled
 * in. Tests read the state both through the static stateOf and through a constructed LoginItem,
 * switch it with setEnabled, and check the texts and actions offered for each state. The last
 * group checks how stableExecutable picks the program the entry should start.
 */
#include "desktop/LoginItem.h"

#include "desktop/Permissions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

using State = LoginItem::State;

class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The folder is not created here; writeEntry makes it, so a test that writes nothing sees
        // no entry at all.
        m_environment.autostartDirectory = m_root.filePath(QStringLiteral("config/autostart"));
        m_environment.executable = m_root.filePath(QStringLiteral("bin/velnora"));
        // These names decide the OnlyShowIn and NotShowIn rows below: GNOME is among them, while
        // KDE and XFCE are not.
        m_environment.desktops = {QStringLiteral("ubuntu"), QStringLiteral("GNOME")};
        QDir().mkpath(m_root.filePath(QStringLiteral("bin")));
        QFile binary(m_environment.executable);
        // An empty file is enough, since the tests need the executable path to exist, not to run.
        ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    }

    QString entryPath() const { return m_environment.autostartDirectory + QStringLiteral("/velnora.desktop"); }

    void writeEntry(const QString& contents)
    {
        QDir().mkpath(m_environment.autostartDirectory);
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // contents holds %1 where the executable goes; QString::arg fills it in before the text is
        // written as UTF-8.
        file.write(contents.arg(m_environment.executable).toUtf8());
    }

    QTemporaryDir m_root;
    LoginItem::Environment m_environment;
};

TEST_F(LoginItemTest, TheAutostartEntryGivesTheState)
{
    struct Row {
        const char* name;
        QString contents; // %1 is the executable
        State state;
    };
    const QString head = QStringLiteral("[Desktop Entry]\nType=Application\nName=Velnora\n");
    // All rows share one entry path; each writeEntry truncates the file, so no row sees the
    // previous row's keys.
    const QList<Row> table{
        {"ours", head + QStringLiteral("Exec=%1\n"), State::enabled},
        {"ours with arguments and a comment", QStringLiteral("# started at login\n") + head + QStringLiteral("Exec=%1 --quiet\n"),
         State::enabled},
        {"quoted program", head + QStringLiteral("Exec=\"%1\" %u\n"), State::enabled},
        {"shown on this desktop", head + QStringLiteral("Exec=%1\nOnlyShowIn=KDE;GNOME;\n"), State::enabled},
        {"hidden", head + QStringLiteral("Exec=%1\nHidden=true\n"), State::requiresApproval},
        {"switched off by GNOME", head + QStringLiteral("Exec=%1\nX-GNOME-Autostart-enabled=false\n"),
         State::requiresApproval},
        {"only for another desktop", head + QStringLiteral("Exec=%1\nOnlyShowIn=KDE;XFCE;\n"), State::requiresApproval},
        {"not for this desktop", head + QStringLiteral("Exec=%1\nNotShowIn=GNOME;\n"), State::requiresApproval},
        {"another program", head + QStringLiteral("Exec=/usr/bin/other\n"), State::disabled},
        {"not an application", QStringLiteral("[Desktop Entry]\nType=Link\nExec=%1\n"), State::disabled},
        {"no entry group", QStringLiteral("[Other]\nType=Application\nExec=%1\n"), State::disabled},
        {"keys outside the entry group", head + QStringLiteral("Exec=%1\n[Desktop Action off]\nHidden=true\n"),
         State::enabled},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        writeEntry(row.contents);
        // The static reader and a freshly built item must agree, and isEnabled is true only for
        // the enabled state.
        EXPECT_EQ(LoginItem::stateOf(m_environment), row.state);
        LoginItem item(m_environment);
        EXPECT_EQ(item.state(), row.state);
        EXPECT_EQ(item.isEnabled(), row.state == State::enabled);
    }
}

TEST_F(LoginItemTest, NoFileIsDisabledAndAnUnusableFolderOrBinaryIsUnavailable)
{
    // With no entry file at all the state is disabled, not unavailable.
    EXPECT_EQ(LoginItem::stateOf(m_environment), State::disabled);

    LoginItem::Environment noBinary = m_environment;
    noBinary.executable.clear();
    // An empty executable path leaves nothing to start, which makes the state unavailable.
    EXPECT_EQ(LoginItem::stateOf(noBinary), State::unavailable);

    // The autostart folder's place is taken by a file: nothing can be written there.
    QDir().mkpath(m_root.filePath(QStringLiteral("config")));
    QFile blocker(m_environment.autostartDirectory);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // Closed at once: the empty file only has to block the path.
    blocker.close();
    LoginItem item(m_environment);
    EXPECT_EQ(item.state(), State::unavailable);
    EXPECT_EQ(LoginItem::message(State::unavailable).value_or(QString()).toStdString(),
              "Velnora cannot start at login from where it runs now. Install it and open the installed copy.");
    // actionTitle gives no value for unavailable, so no action is offered.
    EXPECT_FALSE(LoginItem::actionTitle(State::unavailable));
    // Turning on cannot leave the unavailable state; it records an error instead.
    item.setEnabled(true);
    EXPECT_EQ(item.state(), State::unavailable);
    EXPECT_TRUE(item.lastError());
}

TEST_F(LoginItemTest, TurningOnWritesAnEntryThatStartsThisBinaryAndTurningOffRemovesIt)
{
    // A path with a space and a quote must survive the Exec quoting rules.
    const QString odd = m_root.filePath(QStringLiteral("my apps/velnora \"x\""));
    QDir().mkpath(m_root.filePath(QStringLiteral("my apps")));
    // Creates the odd-named file so it exists just like the fixture's binary.
    QFile binary(odd);
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // The first pass removes its entry when switched off, so the second pass also starts from
    // disabled.
    for (const QString& executable : {m_environment.executable, odd}) {
        SCOPED_TRACE(executable.toStdString());
        m_environment.executable = executable;
        LoginItem item(m_environment);
        QSignalSpy changed(&item, &LoginItem::stateChanged);
        ASSERT_EQ(item.state(), State::disabled);
        item.setEnabled(true);
        EXPECT_EQ(item.state(), State::enabled);
        EXPECT_FALSE(item.lastError());
        // Turning on emits stateChanged exactly once.
        EXPECT_EQ(changed.count(), 1);
        item.setEnabled(false);
        EXPECT_EQ(item.state(), State::disabled);
        EXPECT_FALSE(QFile::exists(entryPath()));
    }
}

TEST_F(LoginItemTest, TurningOnDoesNotOverrideTheDesktopsSwitch)
{
    // Hidden=true is the desktop's own switch: setEnabled(true) keeps requiresApproval, and the
    // user is pointed to the startup settings instead.
    writeEntry(QStringLiteral("[Desktop Entry]\nType=Application\nExec=%1\nHidden=true\n"));
    LoginItem item(m_environment);
    ASSERT_EQ(item.state(), State::requiresApproval);
    item.setEnabled(true);
    EXPECT_EQ(item.state(), State::requiresApproval);
    EXPECT_EQ(LoginItem::message(item.state()).value_or(QString()).toStdString(),
              "Turned off in your desktop's startup settings. Only you can allow it again there.");
    EXPECT_EQ(LoginItem::actionTitle(item.state()).value_or(QString()).toStdString(), "Open Startup Settings");

    // Counts calls, so the test can see openLoginItemsSettings forwarding to the opener given to
    // the constructor.
    struct Opener : SettingsOpener {
        int loginItems = 0;
        void openPrivacyPane(const QString&) override {}
        void openLoginItems() override { ++loginItems; }
    } opener;
    LoginItem withOpener(m_environment, &opener);
    withOpener.openLoginItemsSettings();
    EXPECT_EQ(opener.loginItems, 1);
}

TEST_F(LoginItemTest, TheEntryStartsTheAppImageOrTheInstalledCopyOrAStableBuild)
{
    const QString installed = m_root.filePath(QStringLiteral("prefix/bin/velnora"));
    QDir().mkpath(m_root.filePath(QStringLiteral("prefix/bin")));
    QFile copy(installed);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.close();
    const QString notInstalled = m_root.filePath(QStringLiteral("elsewhere/bin/velnora"));
    // The test binary itself stands for a build outside the temporary folder.
    const QString build = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // If the running test binary lies under the temporary folder, the rows that use it as a build
    // would resolve to nothing, so the test is skipped.
    if (build.startsWith(QFileInfo(QDir::tempPath()).canonicalFilePath() + u'/'))
        GTEST_SKIP() << "the build itself lives in the temporary folder";
    const QString inTemporary = m_environment.executable; // made by SetUp under the temporary folder
    struct Case {
        const char* name;
        QString appImage, installed, running;
        bool executableInstall;
        QString expected;
    };
    // A given AppImage decides alone: outside the temporary folder it is the answer, inside it the
    // answer is empty even with an installed copy and a build. Without one, the installed copy
    // wins if it can run, as a canonical path; otherwise the running build is used, unless it lies
    // in the temporary folder, which gives empty.
    const QList<Case> table{
        {"the installed copy wins over a build", {}, installed, build, true, QFileInfo(installed).canonicalFilePath()},
        {"an installed file that cannot run is no copy", {}, installed, build, false, build},
        {"nothing installed: the build", {}, notInstalled, build, true, build},
        {"nothing installed and a build in the temporary folder", {}, notInstalled, inTemporary, true, QString()},
        {"an AppImage outside the temporary folder", build, installed, inTemporary, true, build},
        {"an AppImage unpacked into the temporary folder", inTemporary, installed, build, true, QString()},
    };
    for (const Case& row : table) {
        SCOPED_TRACE(row.name);
        // Permissions are set per row, because the second row needs the installed copy without the
        // execute bit and later rows need it back.
        QFile::setPermissions(installed, row.executableInstall ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                               : QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(LoginItem::Environment::stableExecutable(row.appImage, row.installed, row.running).toStdString(),
                  row.expected.toStdString());
    }
}

TEST_F(LoginItemTest, AnEntryForAnotherProgramIsReplacedWhenTurnedOn)
{
    // An entry that starts another program counts as disabled, and turning on overwrites it with
    // one for this executable.
    writeEntry(QStringLiteral("[Desktop Entry]\nType=Application\nExec=/opt/old/velnora\n"));
    LoginItem item(m_environment);
    ASSERT_EQ(item.state(), State::disabled);
    item.setEnabled(true);
    EXPECT_EQ(item.state(), State::enabled);
}

} // namespace
} // namespace velnora::test
