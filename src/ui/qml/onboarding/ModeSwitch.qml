import QtQuick
import Velnora.Ui

// "Hold" or "Press": the controller's activation mode, the chosen one in the gradient.
Rectangle {
    id: modes
    readonly property var options: [["Hold", "hold"], ["Press", "toggle"]]
    implicitWidth: 170
    implicitHeight: 30
    radius: 9
    color: Qt.rgba(1, 1, 1, 0.06)
    Row {
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: modes.options
            delegate: Item {
                required property var modelData
                readonly property bool chosen: Velnora.controller.activationMode === modelData[1]
                objectName: "mode_" + modelData[1]
                width: (modes.width - 4) / 2
                height: modes.height - 4
                GradientBox {
                    anchors.fill: parent
                    radius: 7
                    colors: Doduzuz.gradient
                    opacity: parent.chosen ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
                }
                Text {
                    anchors.centerIn: parent
                    text: modelData[0]
                    color: parent.chosen ? "white" : Doduzuz.body
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Velnora.controller.activationMode = modelData[1]
                }
            }
        }
    }
}
