/*
 * Tests how AppController loads, checks, stores and announces its settings, and the trigger text
 * derived from them. The settings are the language, following the spoken language, the shortcut
 * and the activation mode. ControllerFixture supplies the controller and the fakes, such as
 * keyboard and clock. A second AppController built from neighbours() shows what the first one
 * persisted. stored() opens the settings file directly.
 */
#include "ControllerFixture.h"

#include "common/PlatformTexts.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace velnora;
using namespace velnora::test;

namespace {

class AppControllerSettingsTest : public ControllerFixture {
protected:
    static QSettings stored() { return QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora")); }
};

} // namespace

TEST_F(AppControllerSettingsTest, DefaultsWithoutWritingAnything)
{
    EXPECT_EQ(controller().language(), QStringLiteral("en-US"));
    EXPECT_TRUE(controller().followSpokenLanguage());
    EXPECT_EQ(controller().shortcut(), Shortcut{});
    EXPECT_EQ(controller().activationMode(), ActivationMode::hold);
    EXPECT_EQ(controller().status(), AppController::Status::idle);
    EXPECT_EQ(controller().triggerDescription(), QStringLiteral("Hold fn to dictate"));
    // Reading the defaults must not write them, so the file stays empty.
    EXPECT_TRUE(stored().allKeys().isEmpty());
}

TEST_F(AppControllerSettingsTest, TheTriggerNamesTheKeyThatPlaysTheFnRole)
{
    // The fn role key is set through a static, so the test sets it back to fn at the end.
    Shortcut::setFnRoleKey(FnRoleKeys::rightCtrl);
    EXPECT_EQ(controller().triggerDescription(), QStringLiteral("Hold Right Ctrl to dictate"));
    controller().setActivationMode(ActivationMode::toggle);
    EXPECT_EQ(controller().triggerDescription(), QStringLiteral("Press Right Ctrl to start and stop"));
    Shortcut::setFnRoleKey(FnRoleKeys::fn);
}

// The status, the panel's hint and the Shortcut pane all show this text.
TEST_F(AppControllerSettingsTest, WhereTheDesktopBindsTheShortcutTheKeyItBoundIsShown)
{
    // The shortcut the controller asked for. Its trigger text is kept in asked to compare against
    // once the desktop binding goes away.
    controller().setShortcut(Shortcut{49, ModifierBits::control | ModifierBits::shift});
    const QString asked = controller().triggerDescription();
    QSignalSpy trigger(&controller(), &AppController::triggerDescriptionChanged);
    // The key the desktop reports binding replaces the requested shortcut in the trigger text.
    keyboard.bindTrigger(QStringLiteral("Meta+F5"));
    EXPECT_EQ(trigger.count(), 1);
    EXPECT_EQ(controller().triggerDescription(), QStringLiteral("Hold Meta+F5 to dictate"));
    controller().setActivationMode(ActivationMode::toggle);
    EXPECT_EQ(controller().triggerDescription(), QStringLiteral("Press Meta+F5 to start and stop"));

    // Bound to no key: the user is told where to pick one, in either mode.
    keyboard.bindTrigger(QString());
    // An empty binding means no key at all, so the text points to where a key can be picked, the
    // same in both modes.
    EXPECT_EQ(controller().triggerDescription(), PlatformTexts::pickShortcutKey.toString());
    controller().setActivationMode(ActivationMode::hold);
    EXPECT_EQ(controller().triggerDescription(), PlatformTexts::pickShortcutKey.toString());

    // nullopt drops the desktop binding, and the text for the controller's own shortcut returns.
    keyboard.bindTrigger(std::nullopt);
    EXPECT_EQ(controller().triggerDescription(), asked);
    // The spy counts one signal for each binding or mode change after it was made, five in all.
    EXPECT_EQ(trigger.count(), 5);
}

TEST_F(AppControllerSettingsTest, TheShortcutIsAPropertyTheRecorderCanBindTo)
{
    QSignalSpy changed(&controller(), &AppController::shortcutChanged);
    // Setting the shortcut through Qt's property system, as a recorder control would, must store
    // it and emit shortcutChanged once.
    ASSERT_TRUE(controller().setProperty("shortcut", QVariant::fromValue(Shortcut{49, ModifierBits::control})));
    EXPECT_EQ(controller().shortcut(), (Shortcut{49, ModifierBits::control}));
    EXPECT_EQ(changed.count(), 1);
    const auto read = controller().property("shortcut").value<Shortcut>();
    EXPECT_EQ(read, (Shortcut{49, ModifierBits::control}));
    EXPECT_EQ(controller().property("shortcutDisplay").toString(), QStringLiteral("Ctrl+Space"));
}

TEST_F(AppControllerSettingsTest, StoredValuesAndTheirFallbacks)
{
    struct Case {
        QVariant language, follow, shortcut, mode;
        QString expectLanguage;
        bool expectFollow;
        Shortcut expectShortcut;
        ActivationMode expectMode;
    };
    // The first row stores valid values. The other two store wrong types or spellings, and each
    // value falls back to its default: en-US, following on, an empty shortcut and hold. "Toggle"
    // with a capital letter is rejected, and so is a shortcut JSON holding only a keyCode.
    const Case cases[] = {
        {QStringLiteral("fa-IR"), false, Shortcut{49, 786432}.toJson(), QStringLiteral("toggle"), QStringLiteral("fa-IR"), false,
         Shortcut{49, 786432}, ActivationMode::toggle},
        {QVariant(), QStringLiteral("maybe"), QByteArray(R"({"keyCode":49})"), QStringLiteral("Toggle"), QStringLiteral("en-US"), true,
         Shortcut{}, ActivationMode::hold},
        {QStringList{QStringLiteral("x")}, 1, QStringLiteral("not data"), 7, QStringLiteral("en-US"), true, Shortcut{}, ActivationMode::hold},
    };
    for (const Case& c : cases) {
        auto settings = stored();
        settings.clear();
        const std::pair<const char*, QVariant> values[] = {
            {"inputLanguage", c.language}, {"followSpokenLanguage", c.follow}, {"shortcut", c.shortcut}, {"activationMode", c.mode}};
        for (const auto& [key, value] : values) {
            // An invalid QVariant leaves that key out of the file altogether.
            if (value.isValid())
                settings.setValue(QString::fromLatin1(key), value);
        }
        // Flushes the file before a new controller reads it.
        settings.sync();
        AppController fresh(neighbours());
        EXPECT_EQ(fresh.language(), c.expectLanguage);
        EXPECT_EQ(fresh.followSpokenLanguage(), c.expectFollow);
        EXPECT_EQ(fresh.shortcut(), c.expectShortcut);
        EXPECT_EQ(fresh.activationMode(), c.expectMode);
        // The hotkey monitor is given the same loaded shortcut and mode.
        EXPECT_EQ(fresh.hotkey().shortcut(), c.expectShortcut);
        EXPECT_EQ(fresh.hotkey().mode(), c.expectMode);
    }
}

TEST_F(AppControllerSettingsTest, ChangesPersistAndReachTheMonitor)
{
    QSignalSpy trigger(&controller(), &AppController::triggerDescriptionChanged);
    controller().setLanguage(QStringLiteral("ar-SA"));
    controller().setFollowSpokenLanguage(false);
    controller().setShortcut(Shortcut{49, ModifierBits::control | ModifierBits::option});
    controller().setActivationModeRaw(QStringLiteral("toggle"));
    // An unknown mode name is ignored, and toggle stays in place.
    controller().setActivationModeRaw(QStringLiteral("bogus"));
    // The trigger text changes twice, once for the shortcut and once for toggle. The language, the
    // following flag and the bogus mode leave it alone.
    EXPECT_EQ(trigger.count(), 2);
    EXPECT_EQ(controller().triggerDescription(), QStringLiteral("Press Ctrl+Alt+Space to start and stop"));
    // The fake keyboard's watch list receives the new shortcut.
    EXPECT_EQ(keyboard.watched.last(), (Shortcut{49, 786432}));

    AppController fresh(neighbours());
    EXPECT_EQ(fresh.language(), QStringLiteral("ar-SA"));
    EXPECT_FALSE(fresh.followSpokenLanguage());
    EXPECT_EQ(fresh.shortcut(), (Shortcut{49, 786432}));
    EXPECT_EQ(fresh.activationMode(), ActivationMode::toggle);
    EXPECT_EQ(stored().value(QStringLiteral("activationMode")).toString(), QStringLiteral("toggle"));
}

TEST_F(AppControllerSettingsTest, ChangingTheShortcutMidTakeCancelsIt)
{
    keyboard.fnDown();
    clock.advance(1s);
    ASSERT_EQ(controller().status(), AppController::Status::recording);
    controller().setShortcut(Shortcut{49, ModifierBits::control});
    // Changing the shortcut cancels the take in progress and deletes its file, so releasing fn
    // afterwards sends nothing.
    EXPECT_EQ(controller().status(), AppController::Status::idle);
    EXPECT_TRUE(filesLeft().isEmpty());
    keyboard.fnUp();
    EXPECT_TRUE(transcriber.requests.isEmpty());
}

TEST_F(AppControllerSettingsTest, HotkeyBecomesActiveOnceTrusted)
{
    keyboard.trusted = false;
    AppController untrusted(neighbours());
    // Without trust the hotkey cannot start. Once trust is granted, startHotkeyIfPossible starts
    // it and emits the signal once.
    EXPECT_FALSE(untrusted.hotkeyActive());
    keyboard.trusted = true;
    QSignalSpy active(&untrusted, &AppController::hotkeyActiveChanged);
    untrusted.startHotkeyIfPossible();
    EXPECT_TRUE(untrusted.hotkeyActive());
    EXPECT_EQ(active.count(), 1);
}
