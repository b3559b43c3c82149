import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A language to pick: its flag and name, outlined in amber with a green checkmark when chosen.
Rectangle {
    id: row
    required property string code
    required property string name
    required property string flag
    required property bool selected
    signal chosen()
    implicitHeight: 36
    radius: 10
    color: hover.hovered ? Doduzuz.glassFillHi : Doduzuz.tint(Doduzuz.glassFill, 0)
    border.color: row.selected ? Doduzuz.tint(Doduzuz.amber, 0.6) : "transparent"
    Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        Text { text: row.flag; font.pixelSize: 16 }
        Text {
            Layout.fillWidth: true
            text: row.name
            color: row.selected ? Doduzuz.ink : Doduzuz.body
            font.pixelSize: 13
            font.weight: row.selected ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
        }
        Icon {
            objectName: row.objectName + "Check"
            visible: row.selected
            symbol: "checkmark"
            color: Doduzuz.live
            size: 13
            font.weight: Font.Bold
        }
    }
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: row.chosen() }
}
