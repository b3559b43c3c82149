import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The chosen language: flag, name and what its built-in rules do.
RowLayout {
    id: header
    property string flag
    property string name
    property string capability
    spacing: 11
    Rectangle {
        implicitWidth: 32
        implicitHeight: 32
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.06)
        border.color: Doduzuz.glassRim
        Text {
            objectName: "languageHeaderFlag"
            anchors.centerIn: parent
            text: header.flag
            font.pixelSize: 18
        }
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Text {
            objectName: "languageHeaderName"
            text: header.name
            color: Doduzuz.ink
            font.pixelSize: 14
            font.weight: Font.DemiBold
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        Text {
            objectName: "languageHeaderCapability"
            text: header.capability
            color: Doduzuz.muted
            font.pixelSize: 11
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
    }
}
