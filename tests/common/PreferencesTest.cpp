#include "common/Preferences.h"

#include <QSettings>

#include <gtest/gtest.h>

using velnora::Preferences;

class PreferencesTest : public ::testing::Test {
protected:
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
    EXPECT_FALSE(Preferences().stringValue(QStringLiteral("name")));
}
