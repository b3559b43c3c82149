import QtQuick
import Velnora.Ui

Window {
    id: window
    title: "Velnora"
    width: 330
    height: content.implicitHeight
    // One size at a time: tiling window managers float it rather than stretch it into a column.
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: Doduzuz.canvas
    onVisibleChanged: visible ? Velnora.panelPermissions.attach() : Velnora.panelPermissions.detach()

    ContentView {
        id: content
        objectName: "panel"
        anchors.fill: parent
    }
}
