/*
 * Checks PermissionPoll in its pane and panel roles against fake permission sources and a fake
 * clock. The test shows that a poll reads only while attached, that only the panel role starts the
 * shortcut, and that a detached poll keeps its last readings.
 */
#include "UiFixture.h"

#include "ui/PermissionPoll.h"

namespace velnora::test {
namespace {

class PermissionPollTest : public UiFixture {
protected:
    // The keyboard starts untrusted, so the shortcut cannot start before the test grants access.
    PermissionPollTest() { keyboard.trusted = false; }
};

TEST_F(PermissionPollTest, OnlyThePanelStartsTheShortcutAndOnlyWhileShown)
{
    accessibility = false;
    PermissionPoll pane(PermissionPoll::Role::pane, permissions, controller(), clock);
    PermissionPoll panel(PermissionPoll::Role::panel, permissions, controller(), clock);
    pane.attach();
    EXPECT_FALSE(pane.allGranted());

    accessibility = true;
    keyboard.trusted = true;
    // One paneInterval lets the attached pane read the new grants, but the pane does not start the
    // hotkey.
    clock.advance(PermissionPoll::paneInterval);
    EXPECT_TRUE(pane.accessibilityTrusted());
    EXPECT_FALSE(controller().hotkeyActive()) << "the pane never starts the shortcut by itself";

    // The panel is not shown: nothing polls for it.
    clock.advance(PermissionPoll::panelInterval * 3);
    EXPECT_FALSE(controller().hotkeyActive());
    panel.attach();
    // Attaching reads at once, with no clock step, and starts the hotkey because every permission
    // is granted.
    EXPECT_TRUE(controller().hotkeyActive());
    EXPECT_TRUE(panel.allGranted());

    // Once hidden it reads nothing more.
    panel.detach();
    microphone.current = MicrophoneStatus::denied;
    clock.advance(PermissionPoll::panelInterval * 2);
    // After detach, the panel keeps its last reading while the still-attached pane sees the
    // denial.
    EXPECT_TRUE(panel.microphoneGranted());
    EXPECT_FALSE(pane.microphoneGranted());
    EXPECT_TRUE(pane.microphoneDenied());
}

} // namespace
} // namespace velnora::test
