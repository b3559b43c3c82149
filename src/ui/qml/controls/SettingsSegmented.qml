import QtQuick
import Velnora.Ui

// Equal segments in a well; the highlight slides to the chosen one.
Rectangle {
    id: control
    property var options: []
    property var current
    signal picked(var value)
    readonly property int currentIndex: {
        for (let i = 0; i < options.length; ++i)
            if (options[i].value === current)
                return i
        return -1
    }
    implicitWidth: 220
    implicitHeight: 28
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.05)
    border.color: Doduzuz.glassRim
    opacity: enabled ? 1 : 0.5

    GradientBox {
        visible: control.currentIndex >= 0
        width: (control.width - 4) / Math.max(1, control.options.length)
        height: control.height - 4
        y: 2
        x: 2 + width * Math.max(0, control.currentIndex)
        radius: 6
        colors: Doduzuz.gradient
        Behavior on x { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
    }
    Row {
        anchors { fill: parent; margins: 2 }
        Repeater {
            model: control.options
            delegate: Item {
                required property var modelData
                required property int index
                objectName: control.objectName + "Segment_" + modelData.value
                width: (control.width - 4) / Math.max(1, control.options.length)
                height: control.height - 4
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData.label
                    color: parent.index === control.currentIndex ? "white" : Doduzuz.body
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: control.enabled
                    onClicked: control.picked(parent.modelData.value)
                }
            }
        }
    }
}
