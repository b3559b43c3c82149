import QtQuick
import Velnora.Ui

Item {
    id: dot
    property bool selected: false
    implicitWidth: 16
    implicitHeight: 16

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.22)
        border.width: 1.5
        opacity: dot.selected ? 0 : 1
    }
    GradientBox {
        anchors.centerIn: parent
        width: dot.width; height: dot.height
        radius: width / 2
        colors: Doduzuz.gradient
        scale: dot.selected ? 1 : 0.5
        opacity: dot.selected ? 1 : 0
        Behavior on scale { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
        Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
        Rectangle { anchors.centerIn: parent; width: 6; height: 6; radius: 3; color: "white" }
    }
}
