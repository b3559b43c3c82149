import QtQuick
import Velnora.Ui

// The capsule's surface: clear, sized by the indicator, the capsule centred in it; without a
// compositor, opaque and cut to the capsule.
Window {
    title: "Velnora indicator"
    color: Velnora.composited ? "transparent" : Qt.rgba(capsule.fill.r, capsule.fill.g, capsule.fill.b, 1)
    Capsule {
        id: capsule
        objectName: "capsule"
        anchors.centerIn: parent
    }
    WindowShape {
        target: capsule
        radius: capsule.cornerRadius
        enabled: !Velnora.composited
    }
}
