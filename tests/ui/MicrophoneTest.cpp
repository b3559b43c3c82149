/*
 * Drives the settings window and the onboarding over a test PulseAudio server that has a silent
 * desk microphone and a headset playing a speech recording. The tests check the microphone menu,
 * the stored choice, the level bar and the silence hint. They also check that a record stream
 * exists only while a level meter is on screen. The fake clock moves time forward past
 * LevelMeter::hintDelay.
 */
#include "UiFixture.h"

#include "core/audio/LevelMeter.h"
#include "ui/settings/GeneralPaneModel.h"
#include "ui/onboarding/OnboardingController.h"
#include "ui/onboarding/OnboardingModel.h"

namespace velnora::test {
namespace {

// A sound server with a desk microphone that hears nothing and a headset that hears speech.
class MicrophoneTest : public UiFixture {
protected:
    // UiFixture::SetUp runs first. The server must report no error before the devices are added
    // and the recording is played into the headset.
    void SetUp() override
    {
        UiFixture::SetUp();
        ASSERT_TRUE(pulse.error().isEmpty()) << pulse.error().toStdString();
        ASSERT_TRUE(pulse.addDeskAndHeadset());
        ASSERT_TRUE(pulse.playInto(QStringLiteral("headset"), PulseServer::jfkRecording()));
    }

    PulseServer pulse;
};

TEST_F(MicrophoneTest, TheGeneralPanePicksTheMicrophoneAndShowsWhatItHears)
{
    QQuickWindow* window = showSettings();
    QQuickItem* menu = item(window, QStringLiteral("inputDevice"));
    auto* pane = qobject_cast<GeneralPaneModel*>(currentPane()->property("model").value<QObject*>());
    ASSERT_TRUE(pane);
    // The list holds the system default and the two microphones; monitor sources are left out. The
    // default's title names the system's current default source.
    ASSERT_TRUE(eventually([&] { return pane->microphones().size() == 3; }))
        << "the system default and the two microphones; the monitors of outputs are left out";
    EXPECT_EQ(text(item(window, QStringLiteral("inputDeviceTitle"))), QStringLiteral("System default (Monitor of Null Output)"));

    click(window, menu);
    // The option whose id is empty is the system default, which is checked at first.
    QQuickItem* standard = item(window, QStringLiteral("inputDeviceOption_"));
    QQuickItem* headset = item(window, QStringLiteral("inputDeviceOption_headset"));
    ASSERT_TRUE(standard && headset);
    EXPECT_EQ(text(item(window, QStringLiteral("inputDeviceOption_desk"))), QStringLiteral("Desk Microphone"));
    EXPECT_EQ(text(headset), QStringLiteral("USB Headset"));
    EXPECT_TRUE(standard->property("checked").toBool());
    click(window, headset);
    // Picking the headset changes the live device, the stored choice and the menu title.
    EXPECT_EQ(microphones().inputDevice(), QStringLiteral("headset"));
    EXPECT_EQ(MicrophoneChoice::stored(), QStringLiteral("headset"));
    EXPECT_EQ(text(item(window, QStringLiteral("inputDeviceTitle"))), QStringLiteral("USB Headset"));

    // The bar moves with the speech the headset hears, and no hint shows.
    QQuickItem* fill = item(window, QStringLiteral("inputLevelFill"));
    QQuickItem* hint = item(window, QStringLiteral("inputLevelHint"));
    ASSERT_TRUE(eventually([&] { return fill->width() > 0; }));
    const qreal first = fill->width();
    // A second, different width shows that the bar follows live sound rather than a single fixed
    // reading.
    EXPECT_TRUE(eventually([&] { return fill->width() > 0 && fill->width() != first; }));
    clock.advance(LevelMeter::hintDelay);
    EXPECT_FALSE(shown(hint));
    // Exactly one record stream: switching devices or reading levels must not open more.
    EXPECT_EQ(pulse.recordStreams().size(), 1);

    // The desk microphone hears nothing: after two seconds the hint says so.
    click(window, menu);
    click(window, item(window, QStringLiteral("inputDeviceOption_desk")));
    EXPECT_EQ(microphones().inputDevice(), QStringLiteral("desk"));
    // The desk source is silent, so the bar drops to zero. After hintDelay, and once the UI has
    // settled, the hint appears.
    EXPECT_TRUE(eventually([&] { return fill->width() == 0; }));
    clock.advance(LevelMeter::hintDelay);
    settle();
    EXPECT_TRUE(shown(hint));
    EXPECT_EQ(text(hint), QStringLiteral("No sound from this microphone"));

    // The meter listens only while the pane is on screen.
    window->close();
    // Closing the window ends the stream, reopening starts one again, and moving to another pane
    // ends it.
    EXPECT_TRUE(eventually([&] { return pulse.recordStreams().isEmpty(); }));
    showSettings();
    EXPECT_TRUE(eventually([&] { return pulse.recordStreams().size() == 1; }));
    openPane(QStringLiteral("about"));
    EXPECT_TRUE(eventually([&] { return pulse.recordStreams().isEmpty(); }));
}

TEST_F(MicrophoneTest, TheOnboardingShowsTheLevelWhileItAsksForTheMicrophone)
{
    // Picks the headset first so that the onboarding meter has sound to show.
    microphones().setInputDevice(QStringLiteral("headset"));
    ui().onboarding().present();
    QQuickWindow* window = ui().onboarding().window();
    OnboardingModel& model = *ui().onboarding().model();
    EXPECT_EQ(pulse.recordStreams(), QStringList()) << "nothing listens on the welcome";
    // Steps forward until the permissions step. This loop would not end if that step were never
    // reached.
    while (model.step() != OnboardingStep::permissions)
        model.advance();
    settle();
    EXPECT_EQ(pulse.recordStreams().size(), 1);
    QQuickItem* fill = item(window, QStringLiteral("onboardingLevelFill"));
    EXPECT_TRUE(shown(fill));
    EXPECT_TRUE(eventually([&] { return fill->width() > 0; }));
    // Moving past the permissions step ends the stream.
    model.advance();
    EXPECT_TRUE(eventually([&] { return pulse.recordStreams().isEmpty(); }));
}

} // namespace
} // namespace velnora::test
