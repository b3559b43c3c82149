#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringView>

// Every text that would otherwise name another operating system's services, in the wording
// Velnora's Linux users see, together with the names of the key that plays the fn role.
namespace velnora::PlatformTexts {

// Take errors.
inline constexpr QStringView microphoneOff = u"Microphone access is off — enable it in your desktop's privacy settings.";
inline constexpr QStringView keyboardAccessMissing =
    u"Keyboard access has not been granted, so the text could not be typed. Grant it in Velnora's settings → Permissions.";
inline constexpr QStringView noInternet = u"This computer reports no internet connection.";
inline constexpr QStringView connectionCut =
    u"The connection was cut mid-request. A firewall (such as OpenSnitch or firewalld) or a VPN filter is the usual "
    u"cause — check that Velnora is allowed to reach the network.";

// Start at login.
inline constexpr QStringView loginItemSwitchedOff =
    u"Turned off in your desktop's startup settings. Only you can allow it again there.";
inline constexpr QStringView loginItemUnavailable =
    u"Velnora cannot start at login from where it runs now. Install it and open the installed copy.";
inline constexpr QStringView openStartupSettings = u"Open Startup Settings";

// Permissions, as the onboarding asks for them.
inline constexpr QStringView microphoneSwitchedOff =
    u"Turned off in your desktop's settings — only you can switch it back on there.";
// What reads the shortcut and types for the user: "Accessibility" elsewhere.
inline constexpr QStringView keyboardAccess = u"Keyboard access";
inline constexpr QStringView shortcutInactiveNotice =
    u"The shortcut is not active. Grant keyboard access above, then switch it back on.";
inline constexpr QStringView accessibilitySettingsOpened = u"Switch Velnora on in the settings that just opened.";
inline constexpr QStringView permissionsIntro =
    u"Velnora cannot hear you or type for you until your desktop allows it. Grant them one at a time — this screen "
    u"watches for each.";

// The on-device provider.
inline constexpr QStringView onDeviceProviderName = u"On this computer (offline)";
inline constexpr QStringView onDeviceProviderBlurb =
    u"Whisper running on this computer's own processor. No internet, no quota, nothing leaves your computer. Needs a "
    u"one-time download.";
inline constexpr QStringView onDeviceDownloadDetail = u"Runs entirely on this computer. One-time 1.6 GB download.";
inline constexpr QStringView onDeviceReadyNotice =
    u"Runs entirely on this computer. The model loads on first use and is released after a few minutes idle.";

// Settings panes.
inline constexpr QStringView generalPaneSubtitle = u"How Velnora behaves on this computer.";
inline constexpr QStringView keySavedNotice = u"A key is saved on this computer.";
// The key card's detail, followed by the provider's name and a full stop.
inline constexpr QStringView keyStoredDetail = u"Stored in a file only your user account can read and sent only to ";
inline constexpr QStringView providersPrivacyNotice =
    u"Audio is uploaded only while transcribing and the local recording is deleted straight after. Keys are kept in a "
    u"file only your user account can read.";
inline constexpr QStringView aboutTagline = u"Dictation for Linux in 120+ languages";
inline constexpr QStringView aboutRequires = u"Linux with X11 or Wayland, and PulseAudio or PipeWire";
inline constexpr QStringView aboutPrivacy =
    u"Audio is uploaded only while a transcription is running, and the recording itself is deleted immediately "
    u"afterwards. Nothing is kept: what you dictate is typed at your cursor and then gone. Nothing is sent anywhere "
    u"else, and API keys stay in a file only your user account can read.";

// Onboarding.
inline constexpr QStringView welcomeHeading = u"Velnora lives in your system tray";
inline constexpr QStringView welcomeDetail =
    u"No taskbar entry and no window in your way. Click Velnora's icon in the tray any time — everything else "
    u"happens wherever your cursor already is.";
inline constexpr QStringView trayOnlyChip = u"System tray only";
// The desktop's permission dialog the permissions illustration draws, under "Keyboard access".
inline constexpr QStringView keyboardDialogText = u"Velnora wants to read your shortcut and type the text you dictate.";
inline constexpr QStringView doneDetail =
    u"Put your cursor anywhere, hold your key, and speak. Velnora is in the system tray whenever you want to change "
    u"something.";
inline constexpr QStringView doneFootnote =
    u"Click Velnora's icon in the system tray to change any of this or pick a different provider.";
// The same onboarding sentences on a desktop that shows no tray (stock GNOME): the launcher opens
// the settings of the running service.
inline constexpr QStringView noTrayWelcomeHeading = u"Velnora runs in the background";
inline constexpr QStringView noTrayWelcomeDetail =
    u"No taskbar entry and no window in your way. Your desktop shows no tray: open Velnora from your applications "
    u"any time for its settings — everything else happens wherever your cursor already is.";
inline constexpr QStringView noTrayChip = u"Runs in the background";
inline constexpr QStringView noTrayDoneDetail =
    u"Put your cursor anywhere, hold your key, and speak. Open Velnora from your applications whenever you want to "
    u"change something.";
inline constexpr QStringView noTrayDoneFootnote =
    u"Open Velnora from your applications to change any of this or pick a different provider. On GNOME, the "
    u"AppIndicator extension adds its tray icon.";

// The key that plays the fn role, and the notice shown while the shortcut is that key.
inline constexpr QStringView fnKeyName = u"fn";
inline constexpr QStringView rightCtrlKeyName = u"Right Ctrl";
inline constexpr QStringView fnNotice =
    u"Pressing another key while fn is held cancels the take, so fn+arrow and the function row keep working.";
inline constexpr QStringView rightCtrlFnNotice =
    u"Right Ctrl plays the fn key here: hold it alone to dictate. Pressing another key while it is held cancels the "
    u"take, so Right Ctrl shortcuts keep working.";
// Where the desktop binds the shortcut and bound it to no key (the fn key has no name it can take).
inline constexpr QStringView pickShortcutKey =
    u"Pick a key for Velnora's “Hold to dictate” in your desktop's keyboard shortcut settings.";

// The diagnostics line naming the system: "System: <distribution>, <session type>, <desktop>", the
// session type and desktop read from `environment` ("unknown" where it does not say).
QString systemLine(const QString& prettyProductName, const QProcessEnvironment& environment);
// The same for this machine and session.
QString systemLine();

} // namespace velnora::PlatformTexts
