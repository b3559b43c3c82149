import QtQuick
import QtQuick.Shapes
import Velnora.Ui

// A small ring with a gap that turns while it is shown.
Item {
    id: spinner
    property color color: Doduzuz.body
    property real size: 14
    implicitWidth: size
    implicitHeight: size

    Shape {
        id: ring
        anchors.fill: parent
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: Math.max(1.5, spinner.size / 8)
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: spinner.width / 2 - 1.5
                radiusY: spinner.height / 2 - 1.5
                startAngle: 0
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible && spinner.Window.window !== null && spinner.Window.window.visible
        }
    }
}
