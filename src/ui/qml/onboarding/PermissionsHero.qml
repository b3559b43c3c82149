import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The desktop's own dialog granting Velnora keyboard access, and the microphone prompt beside it.
Item {
    GlassPanel {
        id: pane
        x: (parent.width - width - 14 - 210) / 2
        y: 30
        width: 300
        height: 140
        corner: 14
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8
            RowLayout {
                spacing: 8
                AppMark { size: 18 }
                Text { text: Velnora.platformTexts.keyboardAccess; color: Doduzuz.ink; font.pixelSize: 13; font.weight: Font.DemiBold }
            }
            Text {
                Layout.fillWidth: true
                text: Velnora.platformTexts.keyboardDialogText
                color: Doduzuz.body
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                Rectangle {
                    implicitWidth: 62; implicitHeight: 22
                    radius: 6
                    color: Doduzuz.tint("white", 0.08)
                    border.color: Doduzuz.glassRim
                    Text { anchors.centerIn: parent; text: "Deny"; color: Doduzuz.body; font.pixelSize: 11; font.weight: Font.DemiBold }
                }
                GradientBox {
                    implicitWidth: 62; implicitHeight: 22
                    radius: 6
                    colors: Doduzuz.gradient
                    Text { anchors.centerIn: parent; text: "Allow"; color: "white"; font.pixelSize: 11; font.weight: Font.DemiBold }
                }
            }
        }
    }
    GlassPanel {
        x: pane.x + pane.width + 14
        y: pane.y + 44
        width: 210
        height: 108
        corner: 14
        color: Qt.rgba(0.11, 0.09, 0.14, 0.97)
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
            Icon { symbol: "mic.fill"; color: Doduzuz.amber; size: 16 }
            Text {
                Layout.fillWidth: true
                text: "“Velnora” would like to access the microphone."
                color: Doduzuz.ink
                font.pixelSize: 12
                font.weight: Font.Medium
                wrapMode: Text.WordWrap
            }
            GradientBox {
                Layout.alignment: Qt.AlignRight
                implicitWidth: 62; implicitHeight: 22
                radius: 6
                colors: Doduzuz.gradient
                Text { anchors.centerIn: parent; text: "Allow"; color: "white"; font.pixelSize: 11; font.weight: Font.DemiBold }
            }
        }
    }
}
