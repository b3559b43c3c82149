import QtQuick
import Velnora.Ui

// The panel's background: the canvas with large soft discs of the accent colours.
Rectangle {
    color: Doduzuz.canvas
    clip: true
    GlowDisc { color: Doduzuz.violet; width: 300; height: 300; x: parent.width - 170; y: -150 }
    GlowDisc { color: Doduzuz.amber; width: 260; height: 260; x: -140; y: -120 }
    GlowDisc { color: Doduzuz.rose; width: 280; height: 280; x: parent.width * 0.3; y: parent.height - 110 }
}
