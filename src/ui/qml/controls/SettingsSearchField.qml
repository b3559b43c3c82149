import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A field with a magnifying glass; a clear button appears once something is typed.
SettingsField {
    id: field
    leftPadding: 28
    rightPadding: text.length > 0 ? 26 : 10
    Icon {
        symbol: "magnifyingglass"
        size: 12
        color: Doduzuz.muted
        anchors { left: parent.left; leftMargin: 9; verticalCenter: parent.verticalCenter }
    }
    Icon {
        objectName: field.objectName + "Clear"
        visible: field.text.length > 0
        symbol: "xmark.circle.fill"
        size: 13
        color: Doduzuz.muted
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: field.clear() }
    }
}
