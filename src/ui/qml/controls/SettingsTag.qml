import QtQuick
import Velnora.Ui

Rectangle {
    property alias text: label.text
    property color tone: Doduzuz.violet
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Doduzuz.tint(tone, 0.16)
    border.color: Doduzuz.tint(tone, 0.32)
    Text {
        id: label
        anchors.centerIn: parent
        color: parent.tone
        font.pixelSize: 9
        font.weight: Font.DemiBold
    }
}
