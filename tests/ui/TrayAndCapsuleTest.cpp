/*
 * Checks the tray menu and icon, and the floating capsule, against the controller's status on
 * fakes in virtual time. The menu helpers read the tray's live action list on each call, so after
 * every trigger they show the entries the tray has rebuilt for the new status. Each test drives a
 * take with the fixture's fake keyboard and clock, then checks what the user would see or be able
 * to press.
 */
#include "UiFixture.h"

#include "ui/settings/SettingsWindowController.h"

#include "ui/indicator/IndicatorWindow.h"
#include "ui/panel/TrayIcon.h"

#include <QAction>
#include <QMenu>

namespace velnora::test {
namespace {

using Status = AppController::Status;

class TrayAndCapsuleTest : public UiFixture {
protected:
    // Separators are skipped so the list compares only the labels a user can pick.
    QStringList menuTexts()
    {
        QStringList texts;
        for (QAction* action : ui().tray()->menu().actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        return texts;
    }
    QAction* action(const QString& text)
    {
        for (QAction* action : ui().tray()->menu().actions()) {
            if (action->text() == text)
                return action;
        }
        // A missing entry fails the test here with its label, and the null return then stops the
        // test when the caller triggers it.
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        return nullptr;
    }
};

// Walks one take through the menu: its first entry changes from start, to stop, to cancel, and
// cancelling returns the controller to idle.
TEST_F(TrayAndCapsuleTest, TheTrayMenuDrivesTheTakeAndOpensTheWindows)
{
    ASSERT_TRUE(ui().tray());
    EXPECT_EQ(menuTexts(), (QStringList{QStringLiteral("Start Recording"), QStringLiteral("Settings…"),
                                        QStringLiteral("Quit Velnora")}));
    action(QStringLiteral("Start Recording"))->trigger();
    EXPECT_EQ(controller().status(), Status::recording);
    EXPECT_EQ(menuTexts().first(), QStringLiteral("Stop Recording"));

    action(QStringLiteral("Stop Recording"))->trigger();
    EXPECT_EQ(controller().status(), Status::transcribing);
    EXPECT_EQ(menuTexts().first(), QStringLiteral("Cancel Transcription"));
    action(QStringLiteral("Cancel Transcription"))->trigger();
    EXPECT_EQ(controller().status(), Status::idle);

    action(QStringLiteral("Settings…"))->trigger();
    // The settings window is opened through queued work, so events run before it is looked up.
    settle();
    ASSERT_TRUE(ui().settingsWindow().window());
    EXPECT_TRUE(ui().settingsWindow().window()->isVisible());

    // The counter shows that one trigger emits quit exactly once.
    int quits = 0;
    QObject::connect(&ui(), &Interface::quitRequested, [&] { ++quits; });
    action(QStringLiteral("Quit Velnora"))->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(TrayAndCapsuleTest, TheTrayImageFollowsTheStatus)
{
    // Renders the icon at 22 by 22 each time it is called, so two calls can be compared pixel for
    // pixel.
    const auto image = [&] { return ui().tray()->icon().pixmap(22, 22).toImage(); };
    const QImage idle = image();
    ASSERT_FALSE(idle.isNull());
    startTake();
    const QImage recording = image();
    ASSERT_FALSE(recording.isNull());
    EXPECT_NE(recording, idle);
    keyboard.fnUp();
    ASSERT_EQ(controller().status(), Status::transcribing);
    const QImage first = image();
    // Two spinner ticks of virtual time must redraw the icon while transcribing, so a still frame
    // would fail.
    clock.advance(AppController::spinnerTick * 2);
    EXPECT_NE(image(), first) << "the waveform moves with the spinner";
}

TEST_F(TrayAndCapsuleTest, TheCapsuleNeverTakesTheFocusAndOnlyTheStopButtonTakesClicks)
{
    // The interface is built first so the check below sees an indicator with no window before any
    // take.
    ui();
    EXPECT_EQ(ui().indicator().window(), nullptr);
    startTake();
    QQuickWindow* capsule = ui().indicator().window();
    ASSERT_TRUE(capsule);
    settle(500);
    // While recording, the capsule must not take focus or clicks, so typing and pointing go to the
    // window beneath it.
    EXPECT_TRUE(capsule->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(capsule->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(capsule->flags() & Qt::WindowTransparentForInput);
    EXPECT_EQ(text(item(capsule, QStringLiteral("capsuleLabel"))), QStringLiteral("Listening ..."));
    EXPECT_FALSE(shown(item(capsule, QStringLiteral("capsuleStop"))));

    keyboard.fnUp();
    settle(500);
    // While transcribing, the capsule accepts input so its stop button can cancel the request in
    // flight.
    EXPECT_FALSE(capsule->flags() & Qt::WindowTransparentForInput);
    EXPECT_EQ(text(item(capsule, QStringLiteral("capsuleLabel"))), QStringLiteral("Transcribing ..."));
    click(capsule, item(capsule, QStringLiteral("capsuleStop")));
    EXPECT_EQ(controller().status(), Status::idle);
    EXPECT_TRUE(transcriber.requests.last()->cancelled);
}

TEST_F(TrayAndCapsuleTest, AnErrorShowsInTheCapsuleThenItGoes)
{
    ui();
    // The error is shown on the indicator directly, with no take, so only the error path builds
    // the window.
    indicator.showError(QStringLiteral("No speech was recognized. Please try again."));
    QQuickWindow* capsule = ui().indicator().window();
    ASSERT_TRUE(capsule);
    settle(500);
    EXPECT_EQ(text(item(capsule, QStringLiteral("capsuleLabel"))),
              QStringLiteral("No speech was recognized. Please try again."));
    QQuickItem* body = item(capsule, QStringLiteral("capsule"));
    EXPECT_EQ(QSizeF(body->width(), body->height()), indicator.capsuleSize());
    // After the error's display time and the teardown delay in virtual time, the window is
    // destroyed rather than hidden.
    clock.advance(RecordingIndicator::errorTime + RecordingIndicator::teardownDelay);
    settle();
    EXPECT_EQ(ui().indicator().window(), nullptr);
}

} // namespace
} // namespace velnora::test
