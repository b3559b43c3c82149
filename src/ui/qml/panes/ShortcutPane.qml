import QtQuick
import QtQuick.Layouts
import Velnora.Ui

SettingsPane {
    id: pane
    readonly property var controller: Velnora.controller
    readonly property ShortcutPaneModel model: Velnora.shortcutPane(pane)
    title: "Shortcut"
    subtitle: "Choose the key that starts dictation and how it behaves."

    SettingsCard {
        RowLayout {
            CardTitle { text: "Shortcut key"; detail: "Click, then press the key you want." }
            ShortcutRecorderButton { objectName: "shortcutRecorder" }
        }
        CardDivider { visible: !pane.model.shortcutIsDefault }
        RowLayout {
            visible: !pane.model.shortcutIsDefault
            Text { text: "Not the default any more."; color: Doduzuz.body; font.pixelSize: 12; Layout.fillWidth: true }
            SettingsButton {
                objectName: "resetShortcut"
                title: "Reset to " + pane.model.fnKeyName
                size: "small"
                onClicked: pane.model.resetShortcut()
            }
        }
    }

    SettingsCard {
        CardTitle { text: "Activation" }
        Repeater {
            model: pane.model.activationModes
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
        visible: pane.model.shortcutIsFnKey
        symbol: "lightbulb"
        text: pane.model.fnNotice
    }

    TriggerHint { }
}
