import QtQuick
import QtQuick.Layouts
import Velnora.Ui

Item {
    id: row
    property string title
    property string symbol
    property bool selected: false
    signal clicked()
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(1, 1, 1, hover.hovered && !row.selected ? 0.05 : 0)
        Behavior on color { ColorAnimation { duration: Motion.houseDuration; easing: Motion.house } }
    }
    GradientBox {
        anchors.fill: parent
        radius: 10
        colors: Doduzuz.gradient
        opacity: row.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
    }
    RowLayout {
        anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
        spacing: 6
        Icon {
            symbol: row.symbol
            size: 14
            color: row.selected ? "white" : Doduzuz.body
            Layout.preferredWidth: 20
        }
        Text {
            text: row.title
            color: row.selected ? Doduzuz.ink : Doduzuz.body
            font.pixelSize: 13
            font.weight: Font.Medium
            Layout.fillWidth: true
        }
    }
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: row.clicked() }
}
