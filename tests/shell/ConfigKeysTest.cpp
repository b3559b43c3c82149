/*
 * Checks the config key table. findConfigKey looks a key up by its lowercased name,
 * parseConfigValue turns user text into either a QVariant to store or a QString refusal, and
 * configText turns a stored value back into text. The microphone key depends on a sound server, so
 * it is checked both with a PulseServer that has a named microphone and with an absent one.
 */
#include "PulseServer.h"

#include "core/shell/ConfigKeys.h"
#include "desktop/Shortcut.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

TEST(ConfigKeysTest, ValuesAreCheckedAndStoredInTheirOwnSpelling)
{
    struct Case {
        QString key, given;
        QVariant stored; // invalid: refused
    };
    // Input is matched ignoring case and surrounding spaces, and the stored value uses the key's
    // own spelling: "frog" becomes "Frog", "fa-ir" becomes "fa-IR", "OPENAI" becomes "openAI", and
    // " arabic " becomes "arabic".
    const Case cases[] = {
        {QStringLiteral("followSpokenLanguage"), QStringLiteral("Yes"), true},
        {QStringLiteral("followSpokenLanguage"), QStringLiteral("off"), false},
        {QStringLiteral("followSpokenLanguage"), QStringLiteral("maybe"), {}},
        {QStringLiteral("inputLanguage"), QStringLiteral("fa-ir"), QStringLiteral("fa-IR")},
        {QStringLiteral("inputLanguage"), QStringLiteral("xx-YY"), {}},
        {QStringLiteral("speechProvider"), QStringLiteral("OPENAI"), QStringLiteral("openAI")},
        {QStringLiteral("speechProvider"), QStringLiteral("whisper"), {}},
        {QStringLiteral("cueStopSound"), QStringLiteral("frog"), QStringLiteral("Frog")},
        {QStringLiteral("digitStyle"), QStringLiteral(" arabic "), QStringLiteral("arabic")},
        {QStringLiteral("onDevicePrecision"), QStringLiteral("Exact"), QStringLiteral("exact")},
        {QStringLiteral("onDevicePrecision"), QStringLiteral("int8"), {}},
        {QStringLiteral("shortcut"), QStringLiteral("ctrl+alt+space"),
         QVariant::fromValue(Shortcut{49, ModifierBits::control | ModifierBits::option})},
        {QStringLiteral("shortcut"), QStringLiteral("Right Alt"), QVariant::fromValue(Shortcut{61, 0})},
        {QStringLiteral("shortcut"), QStringLiteral("Alt+Hyper"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.key + u'=' + c.given).toStdString());
        // The lookup is by lowercased name; the microphone test shows the key found this way keeps
        // its camel-case name.
        const ConfigKey* key = findConfigKey(c.key.toLower());
        ASSERT_NE(key, nullptr);
        // parsed holds a QVariant on success or a QString with the refusal text; an unexpected
        // refusal prints that text.
        const auto parsed = parseConfigValue(*key, c.given);
        if (c.stored.isValid()) {
            ASSERT_TRUE(std::holds_alternative<QVariant>(parsed)) << std::get<QString>(parsed).toStdString();
            EXPECT_EQ(std::get<QVariant>(parsed), c.stored);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(parsed));
            // Every refusal must carry a reason.
            EXPECT_FALSE(std::get<QString>(parsed).isEmpty());
        }
    }
    EXPECT_EQ(findConfigKey(QStringLiteral("colour")), nullptr);
    EXPECT_EQ(configText(true), QStringLiteral("true"));
    EXPECT_EQ(configText(QStringLiteral("hold")), QStringLiteral("hold"));
    // A stored Shortcut is written back in the key names users type, here Super+F9.
    EXPECT_EQ(configText(QVariant::fromValue(Shortcut{101, ModifierBits::command})), QStringLiteral("Super+F9"));
}

TEST(ConfigKeysTest, AMicrophoneIsOneOfTheServersMicrophonesByNameOrTheDefault)
{
    const ConfigKey* key = findConfigKey(QStringLiteral("inputdevice"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->name, QStringLiteral("inputDevice"));
    const auto parsed = [&](const QString& text) { return parseConfigValue(*key, text); };
    const auto refusal = [&](const QString& text) {
        const auto result = parsed(text);
        return std::holds_alternative<QString>(result) ? std::get<QString>(result) : QString();
    };
    {
        // The microphone exists only while this PulseServer lives, so the checks that need it stay
        // inside this block.
        PulseServer server;
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.addMicrophone(QStringLiteral("headset"), QStringLiteral("USB Headset")));
        // Spaces are trimmed but case is kept: " headset " is accepted, while "Headset" is
        // refused.
        EXPECT_EQ(std::get<QVariant>(parsed(QStringLiteral(" headset "))), QVariant(QStringLiteral("headset")));
        // "default" in any case, and the empty string, all store an empty string.
        for (const QString& standard : {QStringLiteral("default"), QStringLiteral("Default"), QString()})
            EXPECT_EQ(std::get<QVariant>(parsed(standard)), QVariant(QString())) << standard.toStdString();
        EXPECT_EQ(refusal(QStringLiteral("Headset")),
                  QStringLiteral("no microphone is named \"Headset\"; velnora config list shows them."));
        // What the computer plays is no microphone.
        EXPECT_FALSE(refusal(QStringLiteral("feed.monitor")).isEmpty());
    }
    // With no sound server, a named microphone is refused with its own message, while "default" is
    // still accepted.
    PulseServer none(PulseServer::Setup::absent);
    EXPECT_EQ(refusal(QStringLiteral("headset")), QStringLiteral("No sound server answers, so no microphone can be chosen now."));
    EXPECT_EQ(std::get<QVariant>(parsed(QStringLiteral("default"))), QVariant(QString()));
}

} // namespace
} // namespace velnora::test
