import QtQuick
import Velnora.Ui

// A breathing dot with a glow, in the alert, success or standard colours.
Item {
    id: orb
    property string scheme: "standard"
    property bool busy: false
    readonly property var tones: scheme === "alert" ? [Doduzuz.rec, Doduzuz.amber]
                               : scheme === "success" ? [Doduzuz.live, Doduzuz.blue]
                               : [Doduzuz.rose, Doduzuz.violet]
    implicitWidth: 14
    implicitHeight: 14

    GlowDisc {
        anchors.centerIn: parent
        width: 34 * orb.pulse; height: width
        color: orb.tones[0]
    }
    GradientBox {
        anchors.centerIn: parent
        width: 12; height: 12
        radius: 6
        colors: orb.tones
        rotation: orb.busy ? orb.turn : 0
    }
    property real pulse: 1
    property real turn: 0
    SequentialAnimation on pulse {
        running: orb.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0.85; to: 1.15; duration: 700; easing.type: Easing.InOutSine }
        NumberAnimation { from: 1.15; to: 0.85; duration: 700; easing.type: Easing.InOutSine }
    }
    NumberAnimation on turn { running: orb.busy && orb.visible; from: 0; to: 360; duration: 1200; loops: Animation.Infinite }
}
