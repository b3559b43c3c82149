/*
 * Tests the tray panel window through the UiFixture. One group follows the action area and hint as
 * the controller's status moves through a take. Another covers handing focus back to the
 * previously focused window, paced by the fake clock and fake focus service. The rest cover the
 * banner shown while keyboard access is missing, the poll that clears it, and closing on Escape or
 * an outside click. UngrantedPanelTest starts with accessibility and keyboard trust off; grant()
 * turns both on, and only a later poll acts on it.
 */
#include "UiFixture.h"

#include "ui/panel/PanelWindow.h"
#include "ui/settings/SettingsWindowController.h"

#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace velnora::test {
namespace {

using Status = AppController::Status;

class PanelTest : public UiFixture { };

// Keyboard access not granted yet, so the shortcut could not start either.
class UngrantedPanelTest : public UiFixture {
protected:
    UngrantedPanelTest()
    {
        accessibility = false;
        keyboard.trusted = false;
    }
    // Flips both fakes together; the panel only notices at its next poll.
    void grant()
    {
        accessibility = true;
        keyboard.trusted = true;
    }
};

TEST_F(PanelTest, TheActionAreaFollowsTheTake)
{
    QQuickWindow* panel = showPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(text(item(panel, QStringLiteral("panelHint"))), QStringLiteral("Hold fn to dictate"));
    EXPECT_TRUE(shown(item(panel, QStringLiteral("startRecording"))));
    EXPECT_FALSE(shown(item(panel, QStringLiteral("transcribingRow"))));

    // Once recording starts, the start button gives way to Stop & Type and the hint changes.
    startTake();
    settle();
    ASSERT_EQ(controller().status(), Status::recording);
    EXPECT_TRUE(shown(item(panel, QStringLiteral("stopAndType"))));
    EXPECT_EQ(text(item(panel, QStringLiteral("panelHint"))), QStringLiteral("Listening — release fn to transcribe"));

    // "Stop & Type" finishes the take as letting go of the shortcut would.
    click(panel, item(panel, QStringLiteral("stopAndType")));
    ASSERT_EQ(controller().status(), Status::transcribing);
    EXPECT_TRUE(shown(item(panel, QStringLiteral("transcribingRow"))));
    EXPECT_FALSE(shown(item(panel, QStringLiteral("startRecording"))));

    // Cancelling goes straight back to idle and marks the provider's last request cancelled.
    click(panel, item(panel, QStringLiteral("cancelTranscription")));
    EXPECT_EQ(controller().status(), Status::idle);
    EXPECT_TRUE(transcriber.requests.last()->cancelled);
    EXPECT_TRUE(shown(item(panel, QStringLiteral("startRecording"))));
}

TEST_F(PanelTest, TextGoesToTheWindowInUseBeforeThePanelOpened)
{
    // Two distinct window ids for the fake focus service: the editor in use, and the panel itself.
    constexpr quint64 editor = 42, panelWindow = 7;
    int typed = 0;
    const auto type = [&] { ++typed; };

    // Closed, the panel is not in the way: typing goes ahead at once.
    ui().panel().handBackFocus(type);
    EXPECT_EQ(typed, 1);
    EXPECT_TRUE(focus.activations.isEmpty());

    // The editor has focus when the panel opens, so the panel records it as the window to return
    // to.
    focus.focused = editor;
    QQuickWindow* panel = showPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    focus.focused = panelWindow;
    ui().panel().handBackFocus(type);
    // Hand-back hides the panel and activates the recorded editor once, but typing waits for focus
    // to arrive.
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(focus.activations, QList<quint64>{editor});
    clock.advance(200ms);
    EXPECT_EQ(typed, 1) << "typing waits until the editor has the focus again";
    focus.focused = editor;
    // After focus returns, typing runs within 20 ms of fake time.
    clock.advance(20ms);
    EXPECT_EQ(typed, 2);

    // A window manager that keeps the focus elsewhere: typing goes ahead after a while, and the log says why.
    showPanel();
    focus.focused = panelWindow;
    ui().panel().handBackFocus(type);
    // Typing gives up waiting after more than 1400 ms and no more than 1600 ms, then logs why.
    clock.advance(1400ms);
    EXPECT_EQ(typed, 2);
    clock.advance(200ms);
    EXPECT_EQ(typed, 3);
    EXPECT_TRUE(log.texts().contains(QStringLiteral("the window in use before the panel opened did not get the focus back")))
        << log.texts().join(u'\n').toStdString();
    // The callback runs only once per hand-back; later time adds nothing.
    clock.advance(1s);
    EXPECT_EQ(typed, 3);
}

TEST_F(PanelTest, TheHintFollowsTheActivationMode)
{
    QQuickWindow* panel = showPanel();
    // Toggle mode changes the hint, and the start button begins recording without holding fn.
    controller().setActivationMode(ActivationMode::toggle);
    settle();
    EXPECT_EQ(text(item(panel, QStringLiteral("panelHint"))), QStringLiteral("Press fn to start and stop"));
    click(panel, item(panel, QStringLiteral("startRecording")));
    ASSERT_EQ(controller().status(), Status::recording);
    EXPECT_EQ(text(item(panel, QStringLiteral("panelHint"))),
              QStringLiteral("Listening — press fn again to transcribe"));
}

TEST_F(UngrantedPanelTest, AMissingGrantDisablesTheButtonAndShowsTheBanner)
{
    QQuickWindow* panel = showPanel();
    QQuickItem* start = item(panel, QStringLiteral("startRecording"));
    EXPECT_FALSE(start->isEnabled());
    // A missing grant leaves the start button at half opacity and disabled, so a click keeps
    // status idle.
    EXPECT_DOUBLE_EQ(start->opacity(), 0.5);
    EXPECT_TRUE(shown(item(panel, QStringLiteral("permissionBanner"))));
    EXPECT_TRUE(shown(item(panel, QStringLiteral("enableShortcut"))));

    click(panel, start);
    EXPECT_EQ(controller().status(), Status::idle);

    // The banner opens the settings window.
    click(panel, item(panel, QStringLiteral("permissionBanner")));
    ASSERT_TRUE(ui().settingsWindow().window());
    EXPECT_TRUE(ui().settingsWindow().window()->isVisible());
}

TEST_F(UngrantedPanelTest, GrantingKeyboardAccessStartsTheShortcutWithinTwoSeconds)
{
    QQuickWindow* panel = showPanel();
    ASSERT_FALSE(controller().hotkeyActive());
    // Checks the panel is tall enough for the banner's bottom edge, mapped into scene coordinates.
    const int withBanner = panel->height();
    QQuickItem* banner = item(panel, QStringLiteral("permissionBanner"));
    EXPECT_GE(withBanner, banner->mapToScene(QPointF(0, banner->height())).y()) << "the panel holds its banner";

    grant();
    // The grant poll runs every 2 s: nothing at 1999 ms, then the shortcut starts, the banner goes
    // and the panel gets shorter.
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_FALSE(controller().hotkeyActive());
    clock.advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_TRUE(controller().hotkeyActive());
    EXPECT_FALSE(shown(item(panel, QStringLiteral("permissionBanner"))));
    EXPECT_FALSE(shown(item(panel, QStringLiteral("enableShortcut"))));
    EXPECT_TRUE(item(panel, QStringLiteral("startRecording"))->isEnabled());
    EXPECT_LT(panel->height(), withBanner) << "and shrinks when it goes";
}

TEST_F(PanelTest, EscapeAndAClickOutsideCloseItAsATraysPopUpDoes)
{
    struct Case {
        const char* name;
        std::function<void(QQuickWindow*)> act;
        bool closes;
    };
    const Case cases[] = {
        {"Escape", [](QQuickWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }, true},
        {"another key", [](QQuickWindow* w) { QTest::keyClick(w, Qt::Key_A); }, false},
        {"a click inside", [](QQuickWindow* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, 4)); }, false},
        {"a click outside", [](QQuickWindow* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(-20, w->height() + 30)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickWindow* panel = showPanel();
        ASSERT_TRUE(panel && panel->isVisible());
        c.act(panel);
        settle();
        EXPECT_EQ(panel->isVisible(), !c.closes);
        // Hiding after each case makes the next case start from a fresh show.
        ui().panel().hide();
    }
    // Of one size, so a tiling window manager floats it.
    QQuickWindow* panel = showPanel();
    EXPECT_EQ(panel->minimumSize(), panel->size());
    EXPECT_EQ(panel->maximumSize(), panel->size());
}

TEST_F(PanelTest, QuitAsksTheApplicationToEnd)
{
    QQuickWindow* panel = showPanel();
    int quits = 0;
    // Quit only emits quitRequested, counted here.
    QObject::connect(&ui(), &Interface::quitRequested, [&] { ++quits; });
    click(panel, item(panel, QStringLiteral("quit")));
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace velnora::test
