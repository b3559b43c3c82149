import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// Shows the shortcut; clicked, it waits for the next key press and makes that the shortcut.
Item {
    id: button
    readonly property var recorder: Velnora.shortcutRecorder
    implicitWidth: Math.max(132, row.implicitWidth + 24)
    implicitHeight: 30
    Component.onDestruction: recorder.stop()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: button.recorder.recording ? Doduzuz.tint(Doduzuz.rose, 0.14) : Qt.rgba(1, 1, 1, hover.hovered ? 0.11 : 0.06)
        border.color: button.recorder.recording ? Doduzuz.tint(Doduzuz.rose, 0.5) : Doduzuz.glassRim
        Behavior on color { ColorAnimation { duration: Motion.houseDuration; easing: Motion.house } }
    }
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon {
            symbol: button.recorder.recording ? "record.circle" : "keyboard"
            size: 12
            font.weight: Font.Medium
            color: button.recorder.recording ? Doduzuz.rose : Doduzuz.body
        }
        Text {
            objectName: "shortcutRecorderText"
            text: button.recorder.displayText
            color: Doduzuz.ink
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: button.recorder.click() }
}
