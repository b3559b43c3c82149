import QtQuick
import Velnora.Ui

// One capsule per step: the current one long and in the gradient, the others small and faint.
Row {
    id: dots
    property int count: 0
    property int current: 0
    spacing: 7

    Repeater {
        model: dots.count
        delegate: Item {
            required property int index
            readonly property bool isCurrent: index === dots.current
            objectName: "dot_" + index
            width: isCurrent ? 22 : 7
            height: 7
            Behavior on width { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
            Rectangle {
                anchors.fill: parent
                radius: 3.5
                color: Qt.rgba(1, 1, 1, 0.18)
                opacity: parent.isCurrent ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
            }
            GradientBox {
                anchors.fill: parent
                radius: 3.5
                colors: Doduzuz.gradient
                opacity: parent.isCurrent ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
            }
        }
    }
}
