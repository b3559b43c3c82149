import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A tinted box with a symbol, a wrapping text and an optional action.
Rectangle {
    id: notice
    property string text
    property string symbol: "exclamationmark.triangle.fill"
    property color tone: Doduzuz.amber
    property string actionTitle
    signal action()
    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 18
    radius: 9
    color: Doduzuz.tint(tone, 0.08)
    border.color: Doduzuz.tint(tone, 0.20)
    border.width: 1

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 9 }
        spacing: 8
        Icon { symbol: notice.symbol; color: notice.tone; size: 12; Layout.alignment: Qt.AlignTop; Layout.topMargin: 1 }
        Text {
            objectName: notice.objectName + "Text"
            text: notice.text
            color: Doduzuz.body
            font.pixelSize: 11
            wrapMode: Text.Wrap
            lineHeight: 1.1
            Layout.fillWidth: true
        }
        SettingsButton {
            objectName: notice.objectName + "Action"
            visible: notice.actionTitle.length > 0
            title: notice.actionTitle
            size: "small"
            onClicked: notice.action()
        }
    }
}
