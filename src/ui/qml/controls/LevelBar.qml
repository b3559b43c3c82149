import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A microphone's level as a bar filling from the left, with its hint (muted, silent) beside it.
// Object names: <name>Fill for the bar's filled part, <name>Hint for the hint.
RowLayout {
    id: bar
    property real level: 0
    property string hint
    spacing: 10
    Layout.fillWidth: true

    Rectangle {
        id: track
        Layout.fillWidth: true
        implicitHeight: 6
        radius: 3
        color: Doduzuz.glassFill
        border.color: Doduzuz.glassRim
        Rectangle {
            objectName: bar.objectName + "Fill"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: track.width * Math.max(0, Math.min(1, bar.level))
            radius: 3
            color: bar.level > 0.9 ? Doduzuz.amber : Doduzuz.live
            Behavior on width { NumberAnimation { duration: 90 } }
        }
    }
    Text {
        objectName: bar.objectName + "Hint"
        visible: text.length > 0
        text: bar.hint
        color: Doduzuz.amber
        font.pixelSize: 11
    }
}
