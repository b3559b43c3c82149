import QtQuick
import QtQuick.Controls.Basic
import Velnora.Ui

// A dark tooltip shown after a short hover.
ToolTip {
    property bool shown: false
    visible: shown
    delay: 600
    id: tip
    contentItem: Text { text: tip.text; color: Doduzuz.ink; font.pixelSize: 11 }
    background: Rectangle { color: Qt.rgba(0.13, 0.11, 0.16, 0.97); radius: 6; border.color: Doduzuz.glassRim }
}
