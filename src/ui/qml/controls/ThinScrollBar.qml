import QtQuick
import QtQuick.Controls.Basic

// A thin overlaid scroll bar that shows while scrolling or hovered.
ScrollBar {
    id: bar
    policy: ScrollBar.AsNeeded
    contentItem: Rectangle {
        implicitWidth: bar.hovered || bar.pressed ? 7 : 4
        radius: width / 2
        color: Qt.rgba(1, 1, 1, bar.pressed ? 0.45 : 0.28)
        opacity: bar.active ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
    background: Item { }
}
