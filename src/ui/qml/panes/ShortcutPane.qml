import QtQuick
import QtQuick.Layouts
import Velnora.Ui

SettingsPane {
    id: pane
    readonly property var controller: Velnora.controller
    title: "Trigger"
    subtitle: "Choose the key that starts dictation and how it behaves."

    SettingsCard {
        RowLayout {
            CardTitle { text: "Shortcut key"; detail: "Click, then press the key you want." }
            ShortcutRecorderButton { objectName: "shortcutRecorder" }
        }
        CardDivider { visible: !Velnora.shortcutIsDefault }
        RowLayout {
            visible: !Velnora.shortcutIsDefault
            Text { text: "Not the default any more."; color: Doduzuz.body; font.pixelSize: 12; Layout.fillWidth: true }
            SettingsButton {
                objectName: "resetShortcut"
                title: "Reset to " + Velnora.fnKeyName
                size: "small"
                onClicked: Velnora.resetShortcut()
            }
        }
    }

    SettingsCard {
        CardTitle { text: "Activation" }
        Repeater {
            model: Velnora.activationModes
            delegate: SettingsChoice {
                required property var modelData
                objectName: "mode_" + modelData.value
                title: modelData.label
                detail: modelData.detail
                selected: pane.controller.activationMode === modelData.value
                onPicked: pane.controller.activationMode = modelData.value
            }
        }
    }

    SettingsNotice {
        objectName: "fnNotice"
        visible: Velnora.shortcutIsFnKey
        symbol: "lightbulb"
        text: Velnora.fnNotice
    }

    TriggerHint { }
}
