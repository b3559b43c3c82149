import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// Whether the shortcut is listening, and how to use it.
RowLayout {
    readonly property bool active: Velnora.controller.hotkeyActive
    spacing: 7
    Item {
        implicitWidth: 6; implicitHeight: 6
        GlowDisc { anchors.centerIn: parent; width: 20; height: 20; color: parent.parent.active ? Doduzuz.live : Doduzuz.amber }
        Rectangle {
            objectName: "statusDot"
            anchors.fill: parent
            radius: 3
            color: parent.parent.active ? Doduzuz.live : Doduzuz.amber
        }
    }
    Text {
        objectName: "statusText"
        text: parent.active ? Velnora.controller.triggerDescription : "Shortcut inactive"
        color: Doduzuz.muted
        font.pixelSize: 11
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 9
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
}
