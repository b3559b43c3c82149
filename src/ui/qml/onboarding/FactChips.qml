import QtQuick
import Velnora.Ui

// Small glass capsules, each a symbol and a text, rising into place one after another when
// the step is first shown.
Row {
    id: chips
    // [[symbol, text], …]
    property var facts: []
    property bool entered: false
    property int firstDelay: 140
    property int stagger: 60
    spacing: 8

    Repeater {
        model: chips.facts
        delegate: Rectangle {
            required property var modelData
            required property int index
            readonly property int delay: chips.firstDelay + chips.stagger * index
            objectName: "fact_" + index
            width: row.implicitWidth + 24
            height: 28
            radius: 14
            color: Doduzuz.glassFill
            border.color: Doduzuz.glassRim
            opacity: chips.entered ? 1 : 0
            property real lift: chips.entered ? 0 : 8
            transform: Translate { y: lift }
            Behavior on lift { SequentialAnimation {
                PauseAnimation { duration: delay }
                NumberAnimation { duration: Motion.onboardingSoftDuration; easing: Motion.house } } }
            Behavior on opacity { SequentialAnimation {
                PauseAnimation { duration: delay }
                NumberAnimation { duration: Motion.onboardingSoftDuration; easing: Motion.house } } }
            Row {
                id: row
                anchors.centerIn: parent
                spacing: 6
                Icon { symbol: modelData[0]; size: 12; color: Doduzuz.amber; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: modelData[1]
                    color: Doduzuz.body
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
