import QtQuick
import QtQuick.Layouts
import Velnora.Ui

RowLayout {
    id: row
    property string symbol
    property string title
    property string detail
    property bool granted: false
    signal grant()
    spacing: 12
    Layout.fillWidth: true

    IconTile { symbol: row.symbol; lit: row.granted; size: 34 }
    CardTitle { text: row.title; detail: row.detail; Layout.fillWidth: true }
    Item {
        implicitWidth: Math.max(grantedLabel.implicitWidth, grantButton.implicitWidth)
        implicitHeight: Math.max(grantedLabel.implicitHeight, grantButton.implicitHeight)
        RowLayout {
            id: grantedLabel
            objectName: row.objectName + "Granted"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            opacity: row.granted ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
            Icon { symbol: "checkmark.circle.fill"; color: Doduzuz.live; size: 13 }
            Text { text: "Granted"; color: Doduzuz.live; font.pixelSize: 12; font.weight: Font.Medium }
        }
        SettingsButton {
            id: grantButton
            objectName: row.objectName + "Grant"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            title: "Grant"
            size: "small"
            opacity: row.granted ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
            onClicked: row.grant()
        }
    }
}
