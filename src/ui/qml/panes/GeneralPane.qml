import QtQuick
import QtQuick.Layouts
import Velnora.Ui

SettingsPane {
    id: pane
    readonly property GeneralPaneModel model: Velnora.generalPane(pane)
    readonly property var loginItem: pane.model.loginItem
    readonly property var controller: Velnora.controller
    title: "General"
    subtitle: Velnora.platformTexts.generalPaneSubtitle
    Component.onCompleted: loginItem.refresh()

    SettingsCard {
        SettingsToggle {
            objectName: "openAtLogin"
            title: "Open at login"
            detail: "Start Velnora automatically when you log in, so the shortcut is always ready."
            checked: pane.model.loginItemState === "enabled"
            enabled: pane.model.loginItemState === "enabled" || pane.model.loginItemState === "disabled"
            onToggled: (on) => pane.loginItem.setEnabled(on)
        }
        SettingsNotice {
            objectName: "loginNotice"
            visible: pane.model.loginItemNotice.length > 0
            text: pane.model.loginItemNotice
            actionTitle: pane.model.loginItemAction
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
        CardTitle {
            text: "Microphone"
            detail: "Takes record from this microphone. The bar shows what it hears now; nothing is recorded."
        }
        RowLayout {
            Text { text: "Record from"; color: Doduzuz.body; font.pixelSize: 12; Layout.fillWidth: true }
            SettingsMenu {
                objectName: "inputDevice"
                menuWidth: 280
                options: pane.model.microphones
                current: pane.model.inputDevice
                onPicked: (value) => pane.model.pickMicrophone(value)
            }
        }
        LevelBar {
            objectName: "inputLevel"
            level: pane.model.meter.level
            hint: pane.model.meter.hint
        }
        // Listens only while the pane is on screen.
        Binding {
            target: pane.model.meter
            property: "active"
            value: pane.visible && pane.Window.window !== null && pane.Window.window.visible
        }
    }

    SettingsCard {
        CardTitle { text: "Sound cues"; detail: "Played when recording starts and stops. Set either to Off to mute it." }
        RowLayout {
            Text { text: "When recording starts"; color: Doduzuz.body; font.pixelSize: 12; Layout.fillWidth: true }
            SettingsMenu {
                objectName: "startSound"
                menuWidth: 140
                options: pane.model.cueSounds
                current: pane.model.feedback.startSound
                onPicked: (value) => pane.model.pickStartSound(value)
            }
        }
        CardDivider { }
        RowLayout {
            Text { text: "When recording stops"; color: Doduzuz.body; font.pixelSize: 12; Layout.fillWidth: true }
            SettingsMenu {
                objectName: "stopSound"
                menuWidth: 140
                options: pane.model.cueSounds
                current: pane.model.feedback.stopSound
                onPicked: (value) => pane.model.pickStopSound(value)
            }
        }
    }

    TriggerHint { }
}
