import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A provider with its symbol, name, detail line and a checkmark when it is the chosen one.
Rectangle {
    id: row
    property var provider
    signal chosen()
    Layout.fillWidth: true
    implicitHeight: 46
    radius: 12
    color: hover.hovered ? Doduzuz.glassFillHi : Doduzuz.glassFill
    border.color: provider.selected ? Doduzuz.tint(Doduzuz.amber, 0.55) : Doduzuz.glassRim
    Behavior on border.color { ColorAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 14
        spacing: 11
        IconTile { symbol: row.provider.symbol; lit: row.provider.selected; size: 28; cornerRadius: 8 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Row {
                spacing: 7
                Text { text: row.provider.name; color: Doduzuz.ink; font.pixelSize: 13; font.weight: Font.DemiBold }
                Text {
                    visible: row.provider.needsKey
                    text: "Your key"
                    color: Doduzuz.muted
                    font.pixelSize: 11
                    anchors.baseline: parent.children[0].baseline
                }
            }
            Text {
                objectName: row.objectName + "Detail"
                Layout.fillWidth: true
                text: row.provider.detail
                color: Doduzuz.muted
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        Icon {
            objectName: row.objectName + "Check"
            visible: row.provider.selected
            symbol: "checkmark"
            color: Doduzuz.live
            size: 14
            font.weight: Font.Bold
        }
    }
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: row.chosen() }
}
