import QtQuick
import QtQuick.Layouts
import Velnora.Ui

Rectangle {
    property real value: 0
    Layout.fillWidth: true
    implicitHeight: 5
    radius: height / 2
    color: Qt.rgba(1, 1, 1, 0.08)
    GradientBox {
        height: parent.height
        width: parent.width * Math.max(0, Math.min(1, parent.value))
        radius: height / 2
        colors: Doduzuz.gradient
    }
}
