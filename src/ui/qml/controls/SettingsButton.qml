import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The kit's button: primary (gradient), quiet (faint wash) or destructive (red), regular or small.
Item {
    id: button
    property string title
    property string symbol
    property string size: "regular"
    property string style: "quiet"
    property string tooltip
    signal clicked()
    readonly property bool small: size === "small"
    readonly property color titleColor: !enabled ? Doduzuz.tint(Doduzuz.muted, 0.5)
                                      : style === "primary" ? "white"
                                      : style === "destructive" ? Doduzuz.rec : Doduzuz.ink
    implicitWidth: row.implicitWidth + 2 * (small ? 10 : 14)
    implicitHeight: small ? 24 : 30

    Rectangle {
        anchors.fill: parent
        radius: 8
        visible: button.style !== "primary"
        color: button.style === "destructive"
               ? Doduzuz.tint(Doduzuz.rec, hover.hovered && button.enabled ? 0.22 : 0.12)
               : Qt.rgba(1, 1, 1, hover.hovered && button.enabled ? 0.11 : 0.06)
        Behavior on color { ColorAnimation { duration: Motion.houseDuration; easing: Motion.house } }
    }
    GradientBox {
        anchors.fill: parent
        radius: 8
        visible: button.style === "primary"
        colors: Doduzuz.gradient
        opacity: button.enabled ? (hover.hovered ? 1 : 0.92) : 0.45
    }
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Icon {
            visible: button.symbol.length > 0
            symbol: button.symbol
            size: button.small ? 10 : 11
            font.weight: Font.DemiBold
            color: button.titleColor
        }
        Text {
            text: button.title
            color: button.titleColor
            font.pixelSize: button.small ? 11.5 : 12.5
            font.weight: Font.Medium
        }
    }
    HoverHandler { id: hover; enabled: button.enabled }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    ToolTipText { text: button.tooltip; shown: hover.hovered && button.tooltip.length > 0 }
}
