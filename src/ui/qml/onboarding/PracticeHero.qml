import QtQuick
import Velnora.Ui

// A large keycap with the shortcut that goes down while a take records.
Item {
    id: hero
    property bool active: false
    readonly property bool recording: Velnora.status === "recording"
    property real press: recording ? 1 : 0
    Behavior on press { NumberAnimation { duration: Motion.keyPressDuration; easing: Motion.keyPress } }

    Item {
        id: keycap
        width: Math.max(150, keyLabel.implicitWidth + 70)
        height: 96
        anchors.horizontalCenter: parent.horizontalCenter
        y: 38
        // The key's side, seen below its top.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 10
            radius: 20
            color: Qt.rgba(0.05, 0.04, 0.07, 1)
            border.color: Doduzuz.glassRim
        }
        Rectangle {
            objectName: "keycapTop"
            width: parent.width
            height: parent.height - 10
            y: 8 * hero.press
            radius: 20
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0.20, 0.17, 0.25, 1) }
                GradientStop { position: 1; color: Qt.rgba(0.13, 0.11, 0.17, 1) }
            }
            border.color: hero.recording ? Doduzuz.tint(Doduzuz.rec, 0.7) : Qt.rgba(1, 1, 1, 0.16)
            Text {
                id: keyLabel
                objectName: "keycapLabel"
                anchors.centerIn: parent
                text: Velnora.controller.shortcutDisplay
                color: Doduzuz.ink
                font.pixelSize: 26
                font.weight: Font.DemiBold
            }
        }
    }
    Text {
        objectName: "practiceHeroCaption"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: keycap.bottom
        anchors.topMargin: 24
        visible: !hero.recording
        text: "Hold the key to see it run"
        color: Doduzuz.body
        font.pixelSize: 13
    }
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: keycap.bottom
        anchors.topMargin: 18
        visible: hero.recording
        width: 112; height: 28; radius: 14
        color: Qt.rgba(0.09, 0.07, 0.11, 0.96)
        border.color: Doduzuz.glassRim
        Row {
            anchors.centerIn: parent
            spacing: 7
            Orb { scheme: "alert"; visible: hero.active; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Listening"; color: Doduzuz.ink; font.pixelSize: 11; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
