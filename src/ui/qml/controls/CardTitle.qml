import QtQuick
import QtQuick.Layouts
import Velnora.Ui

ColumnLayout {
    property string text
    property string detail
    spacing: 3
    Layout.fillWidth: true
    Text {
        text: parent.text
        color: Doduzuz.ink
        font.pixelSize: 13
        font.weight: Font.DemiBold
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    Text {
        visible: text.length > 0
        text: parent.detail
        color: Doduzuz.muted
        font.pixelSize: 11
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
}
