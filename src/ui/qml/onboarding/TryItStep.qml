import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A first take: while this step is shown the model receives the transcripts instead of the cursor.
ColumnLayout {
    id: step
    required property OnboardingModel model
    property bool active: false
    readonly property bool recording: Velnora.status === "recording"
    spacing: 12
    StepHeading {
        title: "Try it right now"
        message: step.model.tryItMessage
    }
    Rectangle {
        objectName: "practiceBox"
        Layout.fillWidth: true
        Layout.minimumHeight: 88
        implicitHeight: Math.max(88, practice.implicitHeight + 28)
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.22)
        border.width: step.recording ? 1.5 : 1
        border.color: step.recording ? Doduzuz.rec : Doduzuz.glassRim
        Behavior on border.color { ColorAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
        Text {
            objectName: "practicePlaceholder"
            anchors.fill: parent
            anchors.margins: 14
            visible: step.model.practiceText.length === 0
            text: step.model.practicePlaceholder
            color: Doduzuz.muted
            font.pixelSize: 14
        }
        // A read-only edit, for where its last character ends.
        TextEdit {
            id: practice
            objectName: "practiceText"
            readOnly: true
            activeFocusOnPress: false
            selectByMouse: false
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
            visible: step.model.practiceText.length > 0
            text: step.model.practiceText
            color: Doduzuz.ink
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            Caret {
                readonly property rect end: practice.positionToRectangle(practice.length)
                x: end.x + 2
                y: end.y + (end.height - height) / 2
                steady: step.recording
                active: step.active
            }
        }
    }
    RowLayout {
        objectName: "practiceLanded"
        visible: step.model.practiceLanded
        Layout.alignment: Qt.AlignHCenter
        spacing: 6
        Icon { symbol: "checkmark.circle.fill"; color: Doduzuz.live; size: 13 }
        Text { text: "That is it — it works the same in every app."; color: Doduzuz.live; font.pixelSize: 13; font.weight: Font.Medium }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        SettingBox {
            label: "SHORTCUT"
            ShortcutRecorderButton { objectName: "practiceShortcut" }
        }
        SettingBox {
            label: "MODE"
            ModeSwitch { objectName: "modeSwitch" }
        }
    }
    Item { Layout.fillHeight: true }

    component SettingBox: GlassPanel {
        property string label
        default property alias content: holder.data
        Layout.fillWidth: true
        implicitHeight: 64
        Text {
            text: parent.label
            x: 14; y: 9
            color: Doduzuz.muted
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: 0.8
        }
        Item {
            id: holder
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 10; leftMargin: 14 }
            height: 32
        }
    }
}
