import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The panel's large take button: the gradient to start, the recording red to stop.
Item {
    id: button
    property bool recording: false
    property string symbol
    property string title
    signal clicked()
    implicitHeight: 42
    opacity: enabled ? 1 : 0.5

    GradientBox {
        anchors.fill: parent
        radius: 12
        colors: button.recording ? [Doduzuz.rec] : Doduzuz.gradient
        opacity: hover.hovered && button.enabled ? 1 : 0.94
    }
    RowLayout {
        anchors.centerIn: parent
        spacing: 7
        Icon { symbol: button.symbol; size: 14; color: "white" }
        Text { text: button.title; color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold }
    }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
