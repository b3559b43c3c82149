import QtQuick
import Velnora.Ui

// The capsule's surface: clear, sized by the indicator, the capsule centred in it.
Window {
    title: "Velnora indicator"
    color: "transparent"
    Capsule {
        objectName: "capsule"
        anchors.centerIn: parent
    }
}
