import QtQuick
import Velnora.Ui

// A symbol by name ("gearshape", "mic.fill"), drawn from the icon font.
Text {
    property string symbol
    property real size: 13
    text: Symbols.glyph(symbol)
    font.family: Symbols.fontFamily
    font.pixelSize: size
    color: Doduzuz.ink
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
