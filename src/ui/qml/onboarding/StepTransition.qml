import QtQuick
import Velnora.Ui

// One step's place in a stack of steps: the current one sits in the middle, earlier ones
// `distance` to the left and later ones to the right, so moving forward slides the new one in
// from the right and the old one out to the left, and back the other way.
Item {
    id: slot
    required property int index
    property int current: 0
    property real distance: 26
    readonly property bool isCurrent: index === current
    // Shown at least once: first-showing entrances play then.
    property bool seen: false
    onIsCurrentChanged: if (isCurrent) seen = true
    Component.onCompleted: seen = isCurrent

    width: parent.width
    height: parent.height
    x: isCurrent ? 0 : index < current ? -distance : distance
    opacity: isCurrent ? 1 : 0
    visible: opacity > 0
    Behavior on x { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
    Behavior on opacity { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
}
