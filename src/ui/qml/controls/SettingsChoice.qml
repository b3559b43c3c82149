import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// One selectable option: a dot, its title and detail, and an optional trailing item.
Rectangle {
    id: choice
    property string title
    property string detail
    property bool selected: false
    property alias trailing: trailingSlot.data
    signal picked()
    Layout.fillWidth: true
    implicitHeight: Math.max(texts.implicitHeight, 16) + 20
    radius: 10
    color: selected ? Doduzuz.tint(Doduzuz.violet, 0.14) : hover.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
    border.color: selected ? Doduzuz.tint(Doduzuz.violet, 0.35) : "transparent"
    Behavior on color { ColorAnimation { duration: Motion.houseDuration; easing: Motion.house } }

    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: choice.picked()
    }
    RowLayout {
        anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
        spacing: 10
        SelectionDot { selected: choice.selected; Layout.alignment: Qt.AlignVCenter }
        ColumnLayout {
            id: texts
            spacing: 2
            Layout.fillWidth: true
            Text { text: choice.title; color: Doduzuz.ink; font.pixelSize: 13; font.weight: Font.Medium; Layout.fillWidth: true; wrapMode: Text.Wrap }
            Text { visible: text.length > 0; text: choice.detail; color: Doduzuz.muted; font.pixelSize: 11; Layout.fillWidth: true; wrapMode: Text.Wrap }
        }
        Item { id: trailingSlot; implicitWidth: childrenRect.width; implicitHeight: childrenRect.height }
    }
}
