import QtQuick
import Velnora.Ui

// The drifting background: three large soft discs that move back and forth while active.
Item {
    id: field
    property bool active: false
    clip: true

    Repeater {
        model: [
            { tone: Doduzuz.amber, diameter: 460, fx: 0.3, fy: 0.02, dx: 26, dy: 22, period: 13 },
            { tone: Doduzuz.violet, diameter: 420, fx: 0.92, fy: 0.44, dx: -30, dy: -20, period: 17 },
            { tone: Doduzuz.live, diameter: 380, fx: 0.06, fy: 0.96, dx: 24, dy: -26, period: 21 }
        ]
        delegate: GlowDisc {
            id: orb
            required property var modelData
            property real drift: 0
            color: modelData.tone
            width: modelData.diameter
            height: modelData.diameter
            x: field.width * modelData.fx - width / 2 + modelData.dx * drift
            y: field.height * modelData.fy - height / 2 + modelData.dy * drift
            SequentialAnimation on drift {
                running: field.active && field.visible
                loops: Animation.Infinite
                NumberAnimation { from: 0; to: 1; duration: orb.modelData.period * 1000; easing.type: Easing.InOutSine }
                NumberAnimation { from: 1; to: 0; duration: orb.modelData.period * 1000; easing.type: Easing.InOutSine }
            }
        }
    }
}
