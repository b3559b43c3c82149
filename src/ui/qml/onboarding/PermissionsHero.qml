import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A settings page with Velnora switched on, and the microphone prompt over it.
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
            spacing: 10
            Text { text: Velnora.platformTexts.permissionsMockHeading; color: Doduzuz.muted; font.pixelSize: 10; font.weight: Font.DemiBold; font.letterSpacing: 0.6 }
            SwitchRow { symbol: "accessibility"; title: "Velnora"; on: true }
            SwitchRow { symbol: "laptopcomputer"; title: "Other app"; on: false; opacity: 0.45 }
            Item { Layout.fillHeight: true }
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

    component SwitchRow: RowLayout {
        property string symbol
        property string title
        property bool on
        Layout.fillWidth: true
        spacing: 10
        IconTile { symbol: parent.symbol; size: 26; cornerRadius: 7 }
        Text { text: parent.title; color: Doduzuz.ink; font.pixelSize: 13; Layout.fillWidth: true }
        SwitchTrack { on: parent.on }
    }
}
