import QtQuick
import Velnora.Ui

// The logo: a dark rounded square with a caret of three capsules.
Item {
    id: mark
    property real size: 30
    width: size
    height: size

    GradientBox {
        anchors.fill: parent
        radius: mark.size * 0.27
        colors: [Qt.rgba(0.133, 0.102, 0.173, 1), Qt.rgba(0.074, 0.059, 0.098, 1), Qt.rgba(0.043, 0.031, 0.063, 1)]
        rim: Qt.rgba(1, 1, 1, 0.16)
        rimWidth: Math.max(0.75, mark.size / 40)
    }
    // The caret: two strokes meeting at the top, with a violet tick on the right one's foot.
    Item {
        id: caret
        width: mark.size * 0.62
        height: mark.size * 0.75
        anchors.centerIn: parent
        readonly property real stroke: mark.size * 0.13
        readonly property real limb: Math.hypot(width / 2, height * 0.62)
        readonly property real angle: Math.atan2(width / 2, height * 0.62) * 180 / Math.PI
        Rectangle {
            width: caret.stroke; height: caret.limb; radius: width / 2
            color: Doduzuz.amber
            x: caret.width / 4 - width / 2; y: caret.height * 0.5 - height / 2
            rotation: caret.angle
        }
        Rectangle {
            width: caret.stroke; height: caret.limb; radius: width / 2
            color: Doduzuz.rose
            x: caret.width * 3 / 4 - width / 2; y: caret.height * 0.5 - height / 2
            rotation: -caret.angle
        }
        Rectangle {
            width: caret.stroke; height: caret.height * 0.3; radius: width / 2
            color: Doduzuz.violet
            x: caret.width / 2 - width / 2; y: caret.height * 0.72
        }
    }
}
