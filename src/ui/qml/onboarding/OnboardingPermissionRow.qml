import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Velnora.Ui

// A grant: its symbol, title and detail, then either its button (with a spinner while the
// desktop is being waited on) or a green "Granted".
Rectangle {
    id: row
    property string symbol
    property string title
    property string detail
    property bool granted: false
    property bool waiting: false
    property string actionTitle
    property bool active: false
    signal action()
    Layout.fillWidth: true
    implicitHeight: 62
    radius: 14
    color: granted ? Doduzuz.tint(Doduzuz.live, 0.07) : Doduzuz.glassFill
    border.color: granted ? Doduzuz.tint(Doduzuz.live, 0.28) : Doduzuz.glassRim
    Behavior on color { ColorAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12
        IconTile { symbol: row.symbol; lit: row.granted; size: 34 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { text: row.title; color: Doduzuz.ink; font.pixelSize: 14; font.weight: Font.DemiBold }
            Text {
                objectName: row.objectName + "Detail"
                Layout.fillWidth: true
                text: row.detail
                color: Doduzuz.muted
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }
        }
        Item {
            implicitWidth: Math.max(grantedLabel.implicitWidth, button.implicitWidth)
            implicitHeight: 30
            Row {
                id: grantedLabel
                objectName: row.objectName + "Granted"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                visible: row.granted
                Icon { symbol: "checkmark"; color: Doduzuz.live; size: 13; font.weight: Font.Bold }
                Text { text: "Granted"; color: Doduzuz.live; font.pixelSize: 13; font.weight: Font.DemiBold }
            }
            Rectangle {
                id: button
                objectName: row.objectName + "Action"
                property alias title: buttonTitle.text
                visible: !row.granted
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: buttonRow.implicitWidth + 26
                implicitHeight: 30
                width: implicitWidth
                height: implicitHeight
                radius: 9
                color: Qt.rgba(1, 1, 1, buttonHover.hovered ? 0.13 : 0.08)
                border.color: Doduzuz.glassRim
                Row {
                    id: buttonRow
                    anchors.centerIn: parent
                    spacing: 6
                    Shape {
                        id: spinner
                        objectName: row.objectName + "Spinner"
                        visible: row.waiting
                        width: 12; height: 12
                        anchors.verticalCenter: parent.verticalCenter
                        ShapePath {
                            strokeColor: Doduzuz.body
                            strokeWidth: 1.6
                            fillColor: "transparent"
                            capStyle: ShapePath.RoundCap
                            PathAngleArc { centerX: 6; centerY: 6; radiusX: 5; radiusY: 5; startAngle: 0; sweepAngle: 270 }
                        }
                        RotationAnimation on rotation {
                            running: spinner.visible && row.active
                            from: 0; to: 360; duration: 900
                            loops: Animation.Infinite
                        }
                    }
                    Text {
                        id: buttonTitle
                        text: row.actionTitle
                        color: Doduzuz.ink
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
                HoverHandler { id: buttonHover }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: row.action() }
            }
        }
    }
}
