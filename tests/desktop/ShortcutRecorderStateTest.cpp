#include "desktop/ShortcutRecorder.h"

#include <QSignalSpy>
#include <QVariant>

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

// What the recorder shows and which one listens; the keys themselves are in the X11 tests.
TEST(ShortcutRecorderStateTest, OneRecorderListensAtATimeAndShowsWhatItWaitsFor)
{
    ShortcutRecorder settings, onboarding;
    EXPECT_EQ(settings.displayText().toStdString(), "fn");
    QSignalSpy shown(&settings, &ShortcutRecorder::displayTextChanged);
    // As a binding from the interface sets it.
    ASSERT_TRUE(settings.setProperty("shortcut", QVariant::fromValue(Shortcut{49, ModifierBits::control | ModifierBits::option})));
    EXPECT_EQ(settings.displayText().toStdString(), "Ctrl+Alt+Space");
    EXPECT_EQ(shown.count(), 1);

    settings.click();
    EXPECT_TRUE(settings.isRecording());
    EXPECT_EQ(settings.displayText().toStdString(), "Press any key…");

    // The onboarding's recorder takes over: the settings one stops and shows its shortcut again.
    onboarding.start();
    EXPECT_TRUE(onboarding.isRecording());
    EXPECT_FALSE(settings.isRecording());
    EXPECT_EQ(settings.displayText().toStdString(), "Ctrl+Alt+Space");

    onboarding.click();
    EXPECT_FALSE(onboarding.isRecording());
    settings.start();
    EXPECT_TRUE(settings.isRecording());
    EXPECT_FALSE(onboarding.isRecording());
}

} // namespace
} // namespace velnora::test
