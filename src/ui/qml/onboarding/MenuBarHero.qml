import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A Linux desktop's top panel (workspaces, clock, tray), Velnora's mark pulsing in the tray.
Item {
    id: hero
    property bool active: false
    property date now: new Date()
    Timer { interval: 20000; repeat: true; running: hero.active; triggeredOnStart: true; onTriggered: hero.now = new Date() }

    GlassPanel {
        id: bar
        anchors.horizontalCenter: parent.horizontalCenter
        y: 58
        width: 470
        height: 36
        corner: 11
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 14
            Row {
                spacing: 5
                Repeater {
                    model: 3
                    Rectangle {
                        required property int index
                        width: index === 0 ? 20 : 8
                        height: 8
                        radius: 4
                        color: index === 0 ? Doduzuz.ink : Doduzuz.tint("white", 0.28)
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Item {
                id: mark
                implicitWidth: 26; implicitHeight: 26
                GlowDisc { anchors.centerIn: parent; width: 64 + 34 * hero.pulse; height: width; color: Doduzuz.rose; opacity: 0.6 + 0.4 * hero.pulse }
                AppMark { anchors.centerIn: parent; size: 20; scale: 0.94 + 0.08 * hero.pulse }
            }
            Icon { symbol: "wifi"; color: Doduzuz.body; size: 14 }
            Icon { symbol: "battery.75percent"; color: Doduzuz.body; size: 16 }
        }
        Text {
            objectName: "menuBarClock"
            anchors.centerIn: parent
            text: Qt.formatDateTime(hero.now, "ddd d MMM  hh:mm")
            color: Doduzuz.ink
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }
    property real pulse: 0
    SequentialAnimation on pulse {
        running: hero.active
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 1100; easing.type: Easing.InOutSine }
        NumberAnimation { from: 1; to: 0; duration: 1100; easing.type: Easing.InOutSine }
    }
    // The callout under the mark.
    Column {
        x: bar.x + mark.parent.x + mark.x + mark.width / 2 - width / 2
        y: bar.y + bar.height + 10
        spacing: 4
        Rectangle { width: 2; height: 26; radius: 1; color: Doduzuz.tint(Doduzuz.rose, 0.6); anchors.horizontalCenter: parent.horizontalCenter }
        GlassPanel {
            lit: Doduzuz.rose
            corner: 12
            width: callout.implicitWidth + 26
            height: 30
            Text { id: callout; anchors.centerIn: parent; text: "Velnora lives here"; color: Doduzuz.ink; font.pixelSize: 13; font.weight: Font.Medium }
        }
    }
}
