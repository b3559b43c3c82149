import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The floating capsule: an orb, what the take is doing, and while transcribing a stop button.
Item {
    id: capsule
    readonly property var indicator: Velnora.indicator
    // Matches the indicator's phases: error, listening, transcribing, success.
    readonly property int phase: indicator.phase
    readonly property bool isError: phase === 0
    readonly property bool isTranscribing: phase === 2
    readonly property bool isSuccess: phase === 3
    readonly property bool shown: indicator.visible
    // The spring in force: the appear spring while showing, the dismiss spring while hiding,
    // the phase spring for changes of size.
    readonly property var visibilityCurve: shown ? Motion.appear : Motion.dismiss
    readonly property int visibilityDuration: shown ? Motion.appearDuration : Motion.dismissDuration
    readonly property color fill: Qt.rgba(0.075, 0.062, 0.094, 0.94)
    readonly property real cornerRadius: Math.min(height / 2, 21.5)

    width: indicator.capsuleSize.width
    height: indicator.capsuleSize.height
    Behavior on width { NumberAnimation { duration: Motion.phaseChangeDuration; easing: Motion.phaseChange } }
    Behavior on height { NumberAnimation { duration: Motion.phaseChangeDuration; easing: Motion.phaseChange } }

    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0.9
    transform: Translate { y: capsule.shown ? 0 : 10; Behavior on y { NumberAnimation { duration: capsule.visibilityDuration; easing: capsule.visibilityCurve } } }
    Behavior on opacity { NumberAnimation { duration: capsule.visibilityDuration; easing: capsule.visibilityCurve } }
    Behavior on scale { NumberAnimation { duration: capsule.visibilityDuration; easing: capsule.visibilityCurve } }

    Rectangle {
        anchors.fill: parent
        radius: capsule.cornerRadius
        color: capsule.fill
        border.color: capsule.isError ? Doduzuz.tint(Doduzuz.rec, 0.45)
                      : capsule.isSuccess ? Doduzuz.tint(Doduzuz.live, 0.4) : Doduzuz.tint("white", 0.14)
        Behavior on border.color { ColorAnimation { duration: Motion.phaseChangeDuration; easing: Motion.phaseChange } }
    }
    RowLayout {
        anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
        spacing: 10
        Orb {
            scheme: capsule.isError ? "alert" : capsule.isSuccess ? "success" : "standard"
            busy: capsule.isTranscribing
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "capsuleLabel"
            text: capsule.indicator.label
            color: Doduzuz.ink
            font.pixelSize: capsule.isError ? 13 : 14
            font.weight: capsule.isError ? Font.Medium : Font.DemiBold
            wrapMode: capsule.isError ? Text.Wrap : Text.NoWrap
            maximumLineCount: 3
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            objectName: "capsuleStop"
            visible: capsule.isTranscribing
            implicitWidth: 20; implicitHeight: 20
            Layout.alignment: Qt.AlignVCenter
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Qt.rgba(1, 1, 1, stopHover.hovered ? 0.2 : 0.12)
                border.color: Qt.rgba(1, 1, 1, 0.22)
            }
            Icon { anchors.centerIn: parent; symbol: "xmark"; size: 9; font.bold: true; color: Doduzuz.tint(Doduzuz.ink, 0.75) }
            HoverHandler { id: stopHover }
            MouseArea { anchors.fill: parent; onClicked: capsule.indicator.requestStop() }
            ToolTipText { text: "Stop transcribing"; shown: stopHover.hovered }
        }
    }
}
