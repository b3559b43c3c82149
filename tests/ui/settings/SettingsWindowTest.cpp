/*
 * UI tests of the settings window, run through UiFixture. Each test shows the window or opens a
 * pane, finds QML items by objectName, clicks them, and then checks both the items' properties and
 * the fixture's fakes (controller, feedback, player, opener, microphone, providers, clock).
 * Animations, polls and timers finish asynchronously. Tests therefore act, let the event loop run
 * with settle, eventually or a clock advance, and only then assert. UntrustedSettingsTest differs
 * only in starting with the fake keyboard untrusted, so the shortcut cannot start when the window
 * first shows.
 */
#include "UiFixture.h"

#include "desktop/WaylandAdvice.h"
#include "ui/onboarding/OnboardingController.h"
#include "ui/PermissionPoll.h"
#include "ui/settings/SettingsNavigator.h"
#include "ui/settings/SettingsWindowController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>

namespace velnora::test {
namespace {

// Adds nothing to UiFixture; it only gives these tests their suite name.
class SettingsWindowTest : public UiFixture { };

class UntrustedSettingsTest : public UiFixture {
protected:
    // Set in the constructor so the keyboard is already untrusted before the test body shows the
    // window, which leaves hotkeyActive false at first.
    UntrustedSettingsTest() { keyboard.trusted = false; }
};

// Covers the title and fixed size, the slide direction the navigator reports, that clicking the
// tab already shown emits no tabChanged, and that closing and reshowing gives back the same window
// on the last pane.
TEST_F(SettingsWindowTest, PanesSlideInOneWindowThatKeepsItsPane)
{
    QQuickWindow* window = showSettings();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), QStringLiteral("Velnora Settings"));
    EXPECT_EQ(window->size(), QSize(790, 620));
    EXPECT_EQ(currentPane()->objectName(), QStringLiteral("pane_general"));

    SettingsNavigator& navigator = *ui().context().navigator();
    openPane(QStringLiteral("about"));
    EXPECT_EQ(currentPane()->objectName(), QStringLiteral("pane_about"));
    // goingDown is read straight after the switch, because the navigator records the direction of
    // the most recent move.
    EXPECT_TRUE(navigator.goingDown());

    // Going back up: the incoming pane starts above its place.
    click(window, item(window, QStringLiteral("tab_general")));
    EXPECT_FALSE(navigator.goingDown());
    QQuickItem* incoming = currentPane();
    EXPECT_EQ(incoming->objectName(), QStringLiteral("pane_general"));
    // Read before any settle: the slide has only just started, so y is still negative, and
    // eventually then waits for the pane to come to rest at 0.
    EXPECT_LT(incoming->y(), 0.0);
    EXPECT_TRUE(eventually([&] { return incoming->y() == 0.0; }));

    // The row of the pane shown changes nothing.
    int changes = 0;
    // Connected only after the earlier switches, so that only the repeated click on the pane
    // already shown could be counted.
    QObject::connect(&navigator, &SettingsNavigator::tabChanged, [&] { ++changes; });
    click(window, item(window, QStringLiteral("tab_general")));
    EXPECT_EQ(changes, 0);

    openPane(QStringLiteral("permissions"));
    window->close();
    settle();
    // Getting the same pointer back shows that closing hid the window rather than destroying it,
    // and that the pane choice survived.
    EXPECT_EQ(showSettings(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(currentPane()->objectName(), QStringLiteral("pane_permissions"));
}

// The footer text and the status dot's colour both follow controller().hotkeyActive(), and the
// test checks both before and after the hotkey starts.
TEST_F(UntrustedSettingsTest, TheFooterShowsWhetherTheShortcutListens)
{
    QQuickWindow* window = showSettings();
    const auto footer = [&] { return text(item(window, QStringLiteral("statusText"))); };
    ASSERT_FALSE(controller().hotkeyActive());
    EXPECT_EQ(footer(), QStringLiteral("Shortcut inactive"));
    EXPECT_EQ(item(window, QStringLiteral("statusDot"))->property("color").value<QColor>(),
              QColor::fromRgbF(1.0f, 0.624f, 0.271f));
    // Trusting the keyboard alone does not start the hotkey. startHotkeyIfPossible has to be
    // called again, and settle lets the footer bindings catch up.
    keyboard.trusted = true;
    controller().startHotkeyIfPossible();
    settle();
    ASSERT_TRUE(controller().hotkeyActive());
    EXPECT_EQ(footer(), QStringLiteral("Hold fn to dictate"));
    EXPECT_EQ(item(window, QStringLiteral("statusDot"))->property("color").value<QColor>(),
              QColor::fromRgbF(0.239f, 0.863f, 0.518f));
}

// The menu marks the stored choice. Picking an option stores it in feedback, plays it once and
// retitles the menu.
TEST_F(SettingsWindowTest, TheSoundMenuMarksTheChoiceAndPlaysWhatIsPicked)
{
    QQuickWindow* window = showSettings();
    QQuickItem* menu = item(window, QStringLiteral("startSound"));
    EXPECT_EQ(text(item(window, QStringLiteral("startSoundTitle"))), QStringLiteral("Pop"));
    click(window, menu);
    auto* pop = item(window, QStringLiteral("startSoundOption_Pop"));
    auto* tink = item(window, QStringLiteral("startSoundOption_Tink"));
    ASSERT_TRUE(pop && tink);
    EXPECT_TRUE(pop->property("checked").toBool());
    EXPECT_FALSE(tink->property("checked").toBool());

    // After the pick, played holds exactly one name, the one chosen.
    click(window, tink);
    settle();
    EXPECT_EQ(feedback.startSoundText(), QStringLiteral("Tink"));
    EXPECT_EQ(player.played, QStringList{QStringLiteral("Tink")});
    EXPECT_EQ(text(item(window, QStringLiteral("startSoundTitle"))), QStringLiteral("Tink"));

    // "Off" stores silence and plays nothing.
    click(window, item(window, QStringLiteral("stopSound")));
    auto* off = item(window, QStringLiteral("stopSoundOption_none"));
    ASSERT_TRUE(off);
    click(window, off);
    settle();
    EXPECT_EQ(feedback.stopSoundText(), QStringLiteral("none"));
    // Still one entry: choosing none for the stop sound stored "none" and played nothing.
    EXPECT_EQ(player.played.size(), 1);
}

// The googleCannotDetect warning needs both followSpokenLanguage turned on and the google
// provider. Switching to another provider hides it again.
TEST_F(SettingsWindowTest, FollowingTheSpokenLanguageWarnsAboutTheBuiltInEndpoint)
{
    providers.setProvider(SpeechProvider::google);
    // Forced off first, so the click below turns it on whatever value was stored before.
    controller().setFollowSpokenLanguage(false);
    QQuickWindow* window = showSettings();
    EXPECT_FALSE(shown(item(window, QStringLiteral("googleCannotDetect"))));
    click(window, item(window, QStringLiteral("followSpokenLanguage")));
    EXPECT_TRUE(controller().followSpokenLanguage());
    EXPECT_TRUE(shown(item(window, QStringLiteral("googleCannotDetect"))));
    providers.setProvider(SpeechProvider::openAI);
    // One pass of the event loop is enough for the provider change to reach the warning's
    // visibility.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(item(window, QStringLiteral("googleCannotDetect"))));
}

// Table-driven test. Each row arranges its own autostart directory so that LoginItem reads the
// wanted state. It then checks the toggle's checked and enabled state, whether the notice shows,
// and what a click does.
TEST_F(SettingsWindowTest, TheLoginToggleFollowsEachState)
{
    using State = LoginItem::State;
    struct Row {
        const char* name;
        std::function<void(LoginItem::Environment&)> arrange;
        State state;
        bool on;
        bool enabled;
        bool notice;
    };
    // Writes a desktop entry whose Exec line is the environment's executable, followed by any
    // extra lines. The ASSERT inside returns only from this lambda.
    const auto writeEntry = [](LoginItem::Environment& environment, const QString& extra) {
        QDir().mkpath(environment.autostartDirectory);
        QFile file(environment.autostartDirectory + QStringLiteral("/velnora.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Velnora\nExec=%1\n%2")
                       .arg(environment.executable, extra)
                       .toUtf8());
    };
    // Four cases. No entry gives disabled. A plain entry gives enabled. An entry with Hidden=true
    // gives requiresApproval, with the toggle off and disabled and the notice shown. A cleared
    // executable gives unavailable.
    const QList<Row> rows{
        {"disabled", [](LoginItem::Environment&) {}, State::disabled, false, true, false},
        {"enabled", [&](LoginItem::Environment& e) { writeEntry(e, QString()); }, State::enabled, true, true, false},
        {"requires approval", [&](LoginItem::Environment& e) { writeEntry(e, QStringLiteral("Hidden=true\n")); },
         State::requiresApproval, false, false, true},
        {"unavailable", [](LoginItem::Environment& e) { e.executable.clear(); }, State::unavailable, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoginItem::Environment environment = loginEnvironment;
        // A directory named after each row keeps one row's entry from being seen by the next.
        environment.autostartDirectory = root.filePath(QStringLiteral("autostart-") + QString::fromLatin1(row.name));
        row.arrange(environment);
        LoginItem item(environment, &opener);
        ASSERT_EQ(item.state(), row.state);
        QQuickItem* toggle = nullptr;
        // Each state on a fresh interface bound to that login item.
        Interface face(services(item));
        face.showSettings();
        settle();
        QQuickWindow* window = face.settingsWindow().window();
        toggle = UiFixture::item(window, QStringLiteral("openAtLogin"));
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->property("checked").toBool(), row.on);
        EXPECT_EQ(toggle->isEnabled(), row.enabled);
        EXPECT_EQ(shown(UiFixture::item(window, QStringLiteral("loginNotice"))), row.notice);
        click(window, toggle);
        // An enabled toggle flips the stored state: a checked one goes to disabled, an unchecked
        // one to enabled.
        if (row.enabled)
            EXPECT_EQ(item.state(), row.on ? State::disabled : State::enabled);
        else
            EXPECT_EQ(item.state(), row.state) << "a disabled toggle cannot be clicked";
        if (row.state == State::requiresApproval) {
            click(window, UiFixture::item(window, QStringLiteral("loginNoticeAction")));
            // The notice's action asks the opener for the "login items" target, which is recorded
            // last in opened.
            EXPECT_EQ(opener.opened.last(), QStringLiteral("login items"));
        }
    }
}

// A shortcut that differs from Shortcut{} shows resetShortcut and hides fnNotice. Resetting
// restores Shortcut{} and swaps the two. Choosing the toggle mode marks its segment and rewords
// the trigger hint.
TEST_F(SettingsWindowTest, ShortcutPaneOffersTheDefaultBackAndTheModes)
{
    controller().setShortcut(Shortcut{49, ModifierBits::control | ModifierBits::option});
    openPane(QStringLiteral("shortcut"));
    QQuickWindow* window = ui().settingsWindow().window();
    EXPECT_FALSE(shown(item(window, QStringLiteral("fnNotice"))));
    ASSERT_TRUE(shown(item(window, QStringLiteral("resetShortcut"))));
    click(window, item(window, QStringLiteral("resetShortcut")));
    EXPECT_EQ(controller().shortcut(), Shortcut{});
    EXPECT_FALSE(shown(item(window, QStringLiteral("resetShortcut"))));
    EXPECT_TRUE(shown(item(window, QStringLiteral("fnNotice"))));

    click(window, item(window, QStringLiteral("mode_toggle")));
    EXPECT_EQ(controller().activationMode(), ActivationMode::toggle);
    EXPECT_TRUE(item(window, QStringLiteral("mode_toggle"))->property("selected").toBool());
    EXPECT_FALSE(item(window, QStringLiteral("mode_hold"))->property("selected").toBool());
    // The hint is polled with eventually instead of being read at once.
    EXPECT_TRUE(eventually(
        [&] { return text(item(window, QStringLiteral("triggerHint"))) == QStringLiteral("Press fn to start and stop"); }));
}

// A denied microphone shows Grant. The click opens the microphone anchor through opener and never
// asks the fake microphone again. After 1500 ms on the fake clock, the pane re-reads the status
// and shows it as granted.
TEST_F(SettingsWindowTest, PermissionsPaneGrantsAndReReadsEveryOneAndAHalfSeconds)
{
    microphone.current = MicrophoneStatus::denied;
    openPane(QStringLiteral("permissions"));
    QQuickWindow* window = ui().settingsWindow().window();
    EXPECT_TRUE(shown(item(window, QStringLiteral("microphoneRowGrant"))));
    EXPECT_TRUE(shown(item(window, QStringLiteral("accessibilityRowGranted"))));
    EXPECT_EQ(item(window, QStringLiteral("accessibilityRow"))->property("title").toString(), QStringLiteral("Keyboard access"));

    // A denied microphone is granted in the desktop's settings, not by asking again.
    click(window, item(window, QStringLiteral("microphoneRowGrant")));
    EXPECT_EQ(opener.opened, QStringList{Permissions::microphoneAnchor});
    EXPECT_EQ(microphone.requests, 0);

    microphone.current = MicrophoneStatus::authorized;
    // Moving the fixture's clock triggers the pane's re-read without waiting in real time.
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_TRUE(eventually([&] {
        return shown(item(window, QStringLiteral("microphoneRowGranted"))) && !shown(item(window, QStringLiteral("microphoneRowGrant")));
    }));
}

// Where the desktop gives no way to read keys, the pane says what the user can do about it,
// and only until keyboard access is there.
TEST_F(SettingsWindowTest, PermissionsPaneSaysHowToAllowKeysWhereTheDesktopGivesNoWay)
{
    // The advice text is the one that WaylandAdvice::inputGroup gives, and the notice must show it
    // word for word.
    const QString advice = WaylandAdvice::inputGroup.toString();
    permissions.setAccessibilityAdvice(advice);
    accessibility = false;
    openPane(QStringLiteral("permissions"));
    QQuickWindow* window = ui().settingsWindow().window();
    QQuickItem* notice = item(window, QStringLiteral("accessibilityAdvice"));
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(notice->property("text").toString(), advice);

    accessibility = true;
    // A single pane poll interval is enough for the pane to see that keyboard access has arrived
    // and to hide the advice.
    clock.advance(PermissionPoll::paneInterval);
    EXPECT_TRUE(eventually([&] { return !shown(notice); }));
}

// Copying puts an eight-line report on the clipboard, with the provider id at index 3. The button
// reads Copied until 2000 ms pass on the fake clock.
TEST_F(SettingsWindowTest, AboutCopiesItsDiagnostics)
{
    providers.setProvider(SpeechProvider::gemini);
    openPane(QStringLiteral("about"));
    QQuickWindow* window = ui().settingsWindow().window();
    EXPECT_EQ(text(item(window, QStringLiteral("about_Provider"))), QStringLiteral("Google Gemini"));
    click(window, item(window, QStringLiteral("copyDiagnostics")));
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    // ASSERT so that lines[3] below is never read out of range.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[3], QStringLiteral("Provider: gemini"));
    EXPECT_EQ(text(item(window, QStringLiteral("copyDiagnostics"))), QStringLiteral("Copied"));
    clock.advance(std::chrono::milliseconds(2000));
    settle();
    EXPECT_EQ(text(item(window, QStringLiteral("copyDiagnostics"))), QStringLiteral("Copy diagnostics"));
}

// Putting a directory where the settings file belongs makes the next write fail. The writeFailure
// banner then shows the prefix followed by the system's reason. Once the directory is removed, the
// next successful write hides the banner.
TEST_F(SettingsWindowTest, AChangeThatCannotBeSavedIsSaid)
{
    QQuickWindow* window = showSettings();
    EXPECT_FALSE(shown(item(window, QStringLiteral("writeFailure"))));
    // A folder where the settings file belongs.
    const QString file = QSettings(QStringLiteral("Velnora"), QStringLiteral("Velnora")).fileName();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    click(window, item(window, QStringLiteral("followSpokenLanguage")));
    EXPECT_TRUE(shown(item(window, QStringLiteral("writeFailure"))));
    EXPECT_TRUE(text(item(window, QStringLiteral("writeFailureText"))).startsWith(QStringLiteral("Velnora could not save this change: ")));
    ASSERT_TRUE(QDir(file).removeRecursively());
    click(window, item(window, QStringLiteral("followSpokenLanguage")));
    EXPECT_FALSE(shown(item(window, QStringLiteral("writeFailure"))));
}

// On a first launch, with completedKey unset, only onboarding opens and obsoleteHistoryKey is
// removed. A later launch with completedKey set opens nothing until reopen, which shows settings.
TEST_F(SettingsWindowTest, TheFirstLaunchWelcomesLaterOnesOnlyShowTheTray)
{
    QSettings stored(QStringLiteral("Velnora"), QStringLiteral("Velnora"));
    stored.setValue(Interface::obsoleteHistoryKey, QStringList{QStringLiteral("an old transcript")});
    stored.sync();
    ui().launch();
    settle();
    ASSERT_TRUE(ui().onboarding().window());
    EXPECT_TRUE(ui().onboarding().window()->isVisible());
    EXPECT_EQ(ui().settingsWindow().window(), nullptr);
    // Synced again so the key removal made by launch is read back before the check.
    stored.sync();
    EXPECT_FALSE(stored.contains(Interface::obsoleteHistoryKey));

    stored.setValue(OnboardingController::completedKey, true);
    stored.sync();
    // A second Interface over the same stored settings stands for a later launch of the app.
    Interface later(services(loginItem()));
    later.launch();
    settle();
    EXPECT_EQ(later.settingsWindow().window(), nullptr) << "no window opens by itself";
    EXPECT_EQ(later.onboarding().window(), nullptr) << "no window opens by itself";
    later.reopen();
    settle();
    ASSERT_TRUE(later.settingsWindow().window());
    EXPECT_TRUE(later.settingsWindow().window()->isVisible());
    EXPECT_EQ(later.onboarding().window(), nullptr);
}

// Each id must give its own pane, named pane_ followed by the id, with a non-empty title.
TEST_F(SettingsWindowTest, LanguageProvidersAndTermsOpenAsTheirOwnPanes)
{
    for (const QString& id : {QStringLiteral("language"), QStringLiteral("providers"), QStringLiteral("terms")}) {
        openPane(id);
        QQuickItem* pane = currentPane();
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->objectName(), QStringLiteral("pane_") + id);
        EXPECT_FALSE(pane->property("title").toString().isEmpty());
    }
}

} // namespace
} // namespace velnora::test
