import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A row that flips a switch when clicked anywhere. The owner writes the value in onToggled.
Item {
    id: row
    property string title
    property string detail
    property bool checked: false
    signal toggled(bool on)
    Layout.fillWidth: true
    implicitHeight: Math.max(texts.implicitHeight, switchTrack.implicitHeight)

    ColumnLayout {
        id: texts
        spacing: 3
        anchors { left: parent.left; right: switchTrack.left; rightMargin: 14; verticalCenter: parent.verticalCenter }
        Text {
            text: row.title
            color: Doduzuz.ink
            font.pixelSize: 13
            font.weight: Font.Medium
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Text {
            visible: row.detail.length > 0
            text: row.detail
            color: Doduzuz.muted
            font.pixelSize: 11
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
    }
    SwitchTrack {
        id: switchTrack
        objectName: row.objectName + "Switch"
        on: row.checked
        enabled: row.enabled
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
    }
    MouseArea {
        anchors.fill: parent
        enabled: row.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: row.toggled(!row.checked)
    }
}
