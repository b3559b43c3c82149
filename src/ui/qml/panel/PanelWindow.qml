import QtQuick
import Velnora.Ui

Window {
    id: window
    title: "Velnora"
    width: 330
    height: content.implicitHeight
    color: Doduzuz.canvas
    onVisibleChanged: visible ? Velnora.panelPermissions.attach() : Velnora.panelPermissions.detach()

    ContentView {
        id: content
        objectName: "panel"
        anchors.fill: parent
    }
}
