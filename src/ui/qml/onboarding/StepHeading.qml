import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A step's centred title over its centred, wrapping message.
ColumnLayout {
    id: heading
    property string title
    property string message
    spacing: 8
    Layout.fillWidth: true

    Text {
        objectName: "headingTitle"
        Layout.fillWidth: true
        text: heading.title
        color: Doduzuz.ink
        font.pixelSize: 23
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    Text {
        objectName: "headingMessage"
        Layout.fillWidth: true
        text: heading.message
        color: Doduzuz.body
        font.pixelSize: 14
        lineHeight: 1.15
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
}
