import QtQuick
import Velnora.Ui

// The mark blooming in, once, when the last step is shown.
Item {
    id: hero
    property bool entered: false
    property real bloom: entered ? 1 : 0
    Behavior on bloom { NumberAnimation { duration: Motion.onboardingSoftDuration * 2; easing: Motion.house } }

    GlowDisc {
        anchors.centerIn: mark
        width: 120 + 220 * hero.bloom
        height: width
        color: Doduzuz.rose
        opacity: hero.bloom
    }
    GlowDisc {
        anchors.centerIn: mark
        width: 80 + 160 * hero.bloom
        height: width
        color: Doduzuz.amber
        opacity: hero.bloom
    }
    AppMark {
        id: mark
        objectName: "finaleMark"
        anchors.centerIn: parent
        size: 96
        scale: 0.9 + 0.1 * hero.bloom
        opacity: 0.4 + 0.6 * hero.bloom
    }
}
