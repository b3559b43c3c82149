import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The logo beside how to dictate, cross-fading when it changes.
SettingsCard {
    RowLayout {
        spacing: 10
        AppMark { size: 22 }
        Text {
            id: hint
            objectName: "triggerHint"
            text: Velnora.controller.triggerDescription
            color: Doduzuz.body
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Behavior on text {
                SequentialAnimation {
                    NumberAnimation { target: hint; property: "opacity"; to: 0; duration: Motion.houseDuration / 2 }
                    PropertyAction { }
                    NumberAnimation { target: hint; property: "opacity"; to: 1; duration: Motion.houseDuration / 2 }
                }
            }
        }
    }
}
