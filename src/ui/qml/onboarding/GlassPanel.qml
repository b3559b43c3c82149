import QtQuick
import Velnora.Ui

// A rounded glass panel, optionally tinted, that the heroes draw their mock screens on.
Rectangle {
    property real corner: 14
    property color lit: "transparent"
    radius: corner
    color: lit.a > 0 ? Doduzuz.tint(lit, 0.10) : Doduzuz.glassFill
    border.color: lit.a > 0 ? Doduzuz.tint(lit, 0.35) : Doduzuz.glassRim
}
