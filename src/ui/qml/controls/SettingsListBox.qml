import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velnora.Ui

// A fixed-height scrolling list in a rounded well; it opens centred on `openAt` when given.
Rectangle {
    id: box
    property alias model: list.model
    property alias delegate: list.delegate
    property int openAt: -1
    readonly property alias list: list
    Layout.fillWidth: true
    radius: 10
    color: Qt.rgba(0, 0, 0, 0.18)
    border.color: Doduzuz.glassRim
    clip: true

    ListView {
        id: list
        anchors { fill: parent; margins: 5 }
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ThinScrollBar { }
        Component.onCompleted: if (box.openAt >= 0) Qt.callLater(() => list.positionViewAtIndex(box.openAt, ListView.Center))
    }
}
