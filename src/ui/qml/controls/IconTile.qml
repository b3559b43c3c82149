import QtQuick
import Velnora.Ui

Item {
    id: tile
    property string symbol
    property bool lit: false
    property real size: 32
    property real cornerRadius: 9
    implicitWidth: size
    implicitHeight: size
    Rectangle {
        anchors.fill: parent
        radius: tile.cornerRadius
        visible: !tile.lit
        color: Doduzuz.glassFill
        border.color: Doduzuz.glassRim
    }
    GradientBox { anchors.fill: parent; radius: tile.cornerRadius; visible: tile.lit; colors: Doduzuz.gradient }
    Icon { anchors.centerIn: parent; symbol: tile.symbol; size: tile.size * 0.45; color: tile.lit ? "white" : Doduzuz.body }
}
