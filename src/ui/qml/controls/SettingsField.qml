import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velnora.Ui

// A text field on glass; its outline turns to the gradient while it has the focus.
TextField {
    id: field
    property bool secure: false
    property bool monospaced: false
    signal submitted()
    Layout.fillWidth: true
    implicitHeight: 28
    leftPadding: 10
    rightPadding: 10
    echoMode: secure ? TextInput.Password : TextInput.Normal
    font.family: monospaced ? "DejaVu Sans Mono" : font.family
    font.pixelSize: 12
    color: Doduzuz.ink
    placeholderTextColor: Doduzuz.muted
    selectionColor: Doduzuz.tint(Doduzuz.violet, 0.6)
    selectedTextColor: "white"
    verticalAlignment: TextInput.AlignVCenter
    onAccepted: submitted()
    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 7
            color: Doduzuz.glassFill
            border.color: Doduzuz.glassRim
        }
        GradientBox {
            anchors.fill: parent
            radius: 7
            colors: []
            rim: Doduzuz.violet
            rimWidth: 1.5
            opacity: field.activeFocus ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
        }
    }
}
