import QtQuick
import Velnora.Ui

// The switch drawn by a toggle row.
Item {
    id: track
    property bool on: false
    implicitWidth: 38
    implicitHeight: 22
    opacity: enabled ? 1 : 0.4

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.12)
    }
    GradientBox {
        anchors.fill: parent
        radius: height / 2
        colors: Doduzuz.gradient
        opacity: track.on ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
    }
    Rectangle {
        width: 18; height: 18; radius: 9
        y: 2
        x: track.on ? track.width - width - 2 : 2
        color: "white"
        Behavior on x { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
    }
}
