import QtQuick
import QtQuick.Layouts
import Velnora.Ui

SettingsPane {
    id: pane
    readonly property var loginItem: Velnora.loginItem
    readonly property var controller: Velnora.controller
    title: "General"
    subtitle: Velnora.platformTexts.generalPaneSubtitle
    Component.onCompleted: loginItem.refresh()

    SettingsCard {
        SettingsToggle {
            objectName: "openAtLogin"
            title: "Open at login"
            detail: "Start Velnora automatically when you log in, so the shortcut is always ready."
            checked: Velnora.loginItemState === "enabled"
            enabled: Velnora.loginItemState === "enabled" || Velnora.loginItemState === "disabled"
            onToggled: (on) => pane.loginItem.setEnabled(on)
        }
        SettingsNotice {
            objectName: "loginNotice"
            visible: Velnora.loginItemNotice.length > 0
            text: Velnora.loginItemNotice
            actionTitle: Velnora.loginItemAction
            onAction: pane.loginItem.openLoginItemsSettings()
        }
        SettingsNotice {
            objectName: "loginError"
            visible: pane.loginItem.lastError.length > 0
            text: pane.loginItem.lastError
        }
    }

    SettingsCard {
        SettingsToggle {
            objectName: "followSpokenLanguage"
            title: "Follow the language I speak"
            detail: "Types whatever you actually start speaking, in its own script. Your chosen language is used when a take is too short to tell."
            checked: pane.controller.followSpokenLanguage
            onToggled: (on) => pane.controller.followSpokenLanguage = on
        }
        SettingsNotice {
            objectName: "googleCannotDetect"
            visible: pane.controller.followSpokenLanguage && Velnora.providers.provider === "google"
            text: "Google's endpoint cannot detect the language — it always uses the one you chose. Switch to OpenAI, Gemini or the offline model for this."
        }
    }

    SettingsCard {
        CardTitle { text: "Sound cues"; detail: "Played when recording starts and stops. Set either to Off to mute it." }
        RowLayout {
            Text { text: "When recording starts"; color: Doduzuz.body; font.pixelSize: 12; Layout.fillWidth: true }
            SettingsMenu {
                objectName: "startSound"
                menuWidth: 140
                options: Velnora.cueSounds
                current: Velnora.feedback.startSound
                onPicked: (value) => Velnora.pickStartSound(value)
            }
        }
        CardDivider { }
        RowLayout {
            Text { text: "When recording stops"; color: Doduzuz.body; font.pixelSize: 12; Layout.fillWidth: true }
            SettingsMenu {
                objectName: "stopSound"
                menuWidth: 140
                options: Velnora.cueSounds
                current: Velnora.feedback.stopSound
                onPicked: (value) => Velnora.pickStopSound(value)
            }
        }
    }

    TriggerHint { }
}
