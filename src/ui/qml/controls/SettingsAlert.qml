import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Velnora.Ui

// A modal message over the window with one "OK" button; shown while `text` is set.
Popup {
    id: alert
    property string title
    property string text
    signal dismissed()
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 320
    modal: true
    visible: text.length > 0
    closePolicy: Popup.CloseOnEscape
    onClosed: if (text.length > 0) dismissed()
    padding: 18
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.houseDuration; easing: Motion.house }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.houseDuration; easing: Motion.house }
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle {
        radius: 14
        color: Qt.rgba(0.11, 0.09, 0.13, 0.98)
        border.color: Doduzuz.glassRim
    }
    contentItem: ColumnLayout {
        spacing: 10
        Text {
            objectName: alert.objectName + "Title"
            text: alert.title
            color: Doduzuz.ink
            font.pixelSize: 14
            font.weight: Font.DemiBold
            Layout.fillWidth: true
        }
        Text {
            objectName: alert.objectName + "Text"
            text: alert.text
            color: Doduzuz.body
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        SettingsButton {
            objectName: alert.objectName + "Ok"
            title: "OK"
            style: "primary"
            Layout.alignment: Qt.AlignRight
            onClicked: alert.dismissed()
        }
    }
}
