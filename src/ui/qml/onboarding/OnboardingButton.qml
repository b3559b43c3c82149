import QtQuick
import Velnora.Ui

// The card's default button: the gradient and a white title while enabled, a faint wash when not.
Item {
    id: button
    property string title
    signal activated()
    implicitWidth: Math.max(132, label.implicitWidth + 52)
    implicitHeight: 42

    Rectangle {
        anchors.fill: parent
        radius: 13
        color: Qt.rgba(1, 1, 1, 0.06)
        opacity: button.enabled ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
    }
    GradientBox {
        anchors.fill: parent
        radius: 13
        colors: Doduzuz.gradient
        opacity: button.enabled ? (hover.hovered ? 1 : 0.9) : 0
        Behavior on opacity { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
    }
    Text {
        id: label
        objectName: button.objectName + "Title"
        anchors.centerIn: parent
        text: button.title
        color: button.enabled ? "white" : Qt.rgba(1, 1, 1, 0.34)
        font.pixelSize: 14
        font.weight: Font.DemiBold
        Behavior on color { ColorAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
    }
    HoverHandler { id: hover; enabled: button.enabled }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
