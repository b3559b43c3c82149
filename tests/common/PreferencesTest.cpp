/*
 * Tests that Preferences persists values in the Velnora/Velnora settings file, reads back only
 * values of the requested type, and reports writes the file did not take. Each test starts from a
 * cleared file, and raw() opens that same file directly to inspect or break it.
 * PreferenceWrites::shared() is one process-wide record of the last write error and the count of
 * failed writes. It emits lastWriteErrorChanged when the error text changes.
 */
#include "common/Preferences.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

using velnora::Preferences;

// Lets googletest print QStrings as quoted text in failure output. It sits in Qt's namespace so
// argument-dependent lookup finds it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

class PreferencesTest : public ::testing::Test {
protected:
    // Removes every stored key so that no test sees another test's values.
    void SetUp() override { raw().clear(); }
    static QSettings raw()
    {
        return QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora"));
    }
};

TEST_F(PreferencesTest, StoresUnderTheTemporaryConfigFolder)
{
    Preferences().setValue(QStringLiteral("inputLanguage"), QStringLiteral("fa-IR"));
    const QString path = raw().fileName();
    // The file must lie under XDG_CONFIG_HOME, so the tests write to the configured folder and not
    // to the user's real settings.
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("Velnora/Velnora.conf"))) << path.toStdString();
}

TEST_F(PreferencesTest, ValuesSurviveARoundTripThroughTheFile)
{
    Preferences prefs;
    prefs.setValue(QStringLiteral("flag"), false);
    prefs.setValue(QStringLiteral("count"), 42);
    prefs.setValue(QStringLiteral("ratio"), 1.5);
    prefs.setValue(QStringLiteral("name"), QStringLiteral("Bottle"));
    prefs.setValue(QStringLiteral("blob"), QByteArray("{\"a\":1}"));

    // A newly made store reads each value back through its own typed getter.
    Preferences reread;
    EXPECT_EQ(reread.boolValue(QStringLiteral("flag")), false);
    EXPECT_EQ(reread.intValue(QStringLiteral("count")), 42);
    EXPECT_EQ(reread.doubleValue(QStringLiteral("ratio")), 1.5);
    EXPECT_EQ(reread.stringValue(QStringLiteral("name")), QStringLiteral("Bottle"));
    EXPECT_EQ(reread.dataValue(QStringLiteral("blob")), QByteArray("{\"a\":1}"));
}

TEST_F(PreferencesTest, MissingOrMistypedValuesReadAsAbsent)
{
    Preferences prefs;
    prefs.setValue(QStringLiteral("text"), QStringLiteral("yes"));
    prefs.setValue(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    prefs.setValue(QStringLiteral("blob"), QByteArray("x"));

    // Each typed getter returns an empty optional both for a missing key and for a stored value of
    // another type. Examples are text read as a bool or int, a list read as a double or string,
    // and raw bytes read as a string.
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("missing")));
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("text")));
    EXPECT_FALSE(prefs.intValue(QStringLiteral("text")));
    EXPECT_FALSE(prefs.doubleValue(QStringLiteral("list")));
    EXPECT_FALSE(prefs.stringValue(QStringLiteral("list")));
    EXPECT_FALSE(prefs.stringValue(QStringLiteral("blob")));
    EXPECT_FALSE(prefs.dataValue(QStringLiteral("text")));
}

TEST_F(PreferencesTest, RemoveForgetsTheValue)
{
    Preferences prefs;
    prefs.setValue(QStringLiteral("name"), QStringLiteral("Pop"));
    prefs.remove(QStringLiteral("name"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("name")));
    // A new store confirms that the removal reached the file.
    EXPECT_FALSE(Preferences().stringValue(QStringLiteral("name")));
}

TEST_F(PreferencesTest, AWriteTheFileDoesNotTakeIsReportedWithItsReason)
{
    const QString file = raw().fileName();
    ASSERT_TRUE(QFile::remove(file) || !QFile::exists(file));
    // A folder made at the settings file's own path makes every write fail.
    ASSERT_TRUE(QDir().mkpath(file));
    velnora::PreferenceWrites& writes = velnora::PreferenceWrites::shared();
    int notified = 0;
    const auto connection = QObject::connect(&writes, &velnora::PreferenceWrites::lastWriteErrorChanged, [&] { ++notified; });

    // The error text names the file and gives the reason.
    const QString expected = QStringLiteral("Could not save the settings to %1: a folder is in its place.").arg(file);
    Preferences prefs;
    EXPECT_EQ(prefs.setValue(QStringLiteral("inputLanguage"), QStringLiteral("fa-IR")), expected);
    EXPECT_EQ(writes.lastWriteError(), expected);
    // remove reports the same error. notified stays at 1 because the error text did not change.
    EXPECT_EQ(prefs.remove(QStringLiteral("inputLanguage")), expected);
    EXPECT_EQ(notified, 1);

    // Once the file can be written again, so can the same store, and the error clears.
    ASSERT_TRUE(QDir(file).removeRecursively());
    EXPECT_EQ(prefs.setValue(QStringLiteral("inputLanguage"), QStringLiteral("de-DE")), std::nullopt);
    // A successful write clears the error to an empty string, which is the second change signal.
    EXPECT_EQ(writes.lastWriteError(), QString());
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(Preferences().stringValue(QStringLiteral("inputLanguage")), QStringLiteral("de-DE"));
    QObject::disconnect(connection);
}

TEST_F(PreferencesTest, AFolderThatCannotBeWrittenIsReported)
{
    // The root user can write into a read-only folder, so the refusal this test expects would not
    // happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    Preferences prefs;
    ASSERT_EQ(prefs.setValue(QStringLiteral("inputLanguage"), QStringLiteral("fa-IR")), std::nullopt);
    const QString folder = QFileInfo(raw().fileName()).path();
    // With only read and execute left on the folder, the next save is refused.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto error = prefs.setValue(QStringLiteral("inputLanguage"), QStringLiteral("de-DE"));
    // Write permission is restored before the check, so the folder can still be cleaned up if the
    // expectation fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(error, QStringLiteral("Could not save the settings to %1: Permission denied.").arg(raw().fileName()));
}

TEST_F(PreferencesTest, AValueTheFileDidNotTakeIsNeitherShownNorSavedLater)
{
    Preferences prefs;
    ASSERT_EQ(prefs.setValue(QStringLiteral("inputLanguage"), QStringLiteral("fa-IR")), std::nullopt);
    // Snapshot of the process-wide failure count; each refused write below adds one.
    const quint64 failures = velnora::PreferenceWrites::shared().failedWrites();
    {
        // The disk takes 16 bytes of the new file, then no more.
        const velnora::test::FileSizeLimit limit(16);
        // Each write is refused, so setValue returns an error text instead of nullopt.
        EXPECT_NE(prefs.setValue(QStringLiteral("inputLanguage"), QStringLiteral("de-DE")), std::nullopt);
        EXPECT_NE(prefs.setValue(QStringLiteral("digitStyle"), QStringLiteral("arabic")), std::nullopt);
    }
    EXPECT_EQ(velnora::PreferenceWrites::shared().failedWrites(), failures + 2);
    // Every store in the process reads what the file holds.
    EXPECT_EQ(prefs.stringValue(QStringLiteral("inputLanguage")), QStringLiteral("fa-IR"));
    // Stores made afterwards agree with the old one: the refused values were dropped from memory
    // as well as from the file.
    EXPECT_EQ(Preferences().stringValue(QStringLiteral("inputLanguage")), QStringLiteral("fa-IR"));
    EXPECT_FALSE(Preferences().contains(QStringLiteral("digitStyle")));

    // The next write that is saved carries none of the refused values.
    ASSERT_EQ(prefs.setValue(QStringLiteral("followSpokenLanguage"), false), std::nullopt);
    QFile saved(raw().fileName());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The file holds the last saved language and the newly saved key, with neither refused value.
    EXPECT_TRUE(text.contains("inputLanguage=fa-IR")) << text.toStdString();
    EXPECT_FALSE(text.contains("de-DE")) << text.toStdString();
    EXPECT_FALSE(text.contains("digitStyle")) << text.toStdString();
}
