import QtQuick
import Velnora.Ui

// A borderless text button.
Text {
    id: link
    property color tone: Doduzuz.muted
    signal clicked()
    color: hover.hovered ? Qt.lighter(tone, 1.25) : tone
    font.pixelSize: 12
    font.weight: Font.Medium
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; anchors.margins: -4; cursorShape: Qt.PointingHandCursor; onClicked: link.clicked() }
}
