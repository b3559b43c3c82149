import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velnora.Ui

// A button showing the current choice; a click opens a menu of all options with the current
// one checked. Options are {value, label}; picking one emits picked(value).
Item {
    id: control
    property var options: []
    property var current
    property real menuWidth: 140
    signal picked(var value)
    readonly property string currentTitle: {
        for (let i = 0; i < options.length; ++i)
            if (options[i].value === current)
                return options[i].label
        return ""
    }
    implicitWidth: menuWidth
    implicitHeight: 27

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: hover.hovered ? Doduzuz.glassFillHi : Doduzuz.glassFill
        border.color: Doduzuz.glassRim
        Behavior on color { ColorAnimation { duration: Motion.houseDuration; easing: Motion.house } }
    }
    RowLayout {
        anchors { fill: parent; leftMargin: 10; rightMargin: 8 }
        Text {
            objectName: control.objectName + "Title"
            text: control.currentTitle
            color: Doduzuz.ink
            font.pixelSize: 12
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Icon { symbol: "chevron.up.chevron.down"; size: 11; color: Doduzuz.muted }
    }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: menu.popup(control, 0, control.height + 4)
    }
    Menu {
        id: menu
        objectName: control.objectName + "Popup"
        width: Math.max(control.width, 160)
        padding: 4
        background: Rectangle {
            color: Qt.rgba(0.11, 0.094, 0.137, 0.98)
            radius: 8
            border.color: Doduzuz.glassRim
        }
        Repeater {
            model: control.options
            delegate: MenuItem {
                id: item
                required property var modelData
                objectName: control.objectName + "Option_" + modelData.value
                text: modelData.label
                checkable: true
                checked: modelData.value === control.current
                onTriggered: control.picked(modelData.value)
                implicitHeight: 26
                indicator: Icon {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "checkmark"
                    size: 11
                    visible: item.checked
                    color: Doduzuz.ink
                }
                contentItem: Text {
                    leftPadding: 22
                    text: item.text
                    color: Doduzuz.ink
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 5
                    color: item.highlighted ? Doduzuz.tint(Doduzuz.violet, 0.35) : "transparent"
                }
            }
        }
    }
}
