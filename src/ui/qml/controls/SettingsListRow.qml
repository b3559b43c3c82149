import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A full-width row of a list box: tinted when selected, faint when hovered.
Rectangle {
    id: row
    property bool selected: false
    default property alias content: slot.data
    signal activated()
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: Math.max(28, slot.childrenRect.height + 10)
    radius: 7
    color: selected ? Doduzuz.tint(Doduzuz.violet, 0.28) : hover.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
    Behavior on color { ColorAnimation { duration: Motion.houseDuration; easing: Motion.house } }
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; onClicked: row.activated() }
    Item { id: slot; anchors { fill: parent; leftMargin: 8; rightMargin: 8 } }
}
