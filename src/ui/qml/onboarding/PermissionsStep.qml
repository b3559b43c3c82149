import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The two grants; the model watches for each while this step is shown.
ColumnLayout {
    id: step
    required property OnboardingModel model
    property bool active: false
    spacing: 10
    StepHeading {
        title: "Two permissions, and that is it"
        message: Velnora.platformTexts.permissionsIntro
    }
    Item { implicitHeight: 4 }
    OnboardingPermissionRow {
        objectName: "microphoneRow"
        symbol: "mic.fill"
        title: "Microphone"
        detail: step.model.microphoneDetail
        granted: step.model.microphoneGranted
        actionTitle: step.model.microphoneAction
        active: step.active
        onAction: step.model.requestMicrophone()
    }
    LevelBar {
        objectName: "onboardingLevel"
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        visible: step.model.microphoneGranted
        level: step.model.meter.level
        hint: step.model.meter.hint
    }
    OnboardingPermissionRow {
        objectName: "accessibilityRow"
        symbol: "accessibility"
        title: Velnora.platformTexts.keyboardAccess
        detail: step.model.accessibilityDetail
        granted: step.model.accessibilityGranted
        waiting: step.model.accessibilityWaiting
        actionTitle: step.model.accessibilityAction
        active: step.active
        onAction: step.model.requestAccessibility()
    }
    Text {
        objectName: "accessibilityAdvice"
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: !step.model.accessibilityGranted && text !== ""
        text: step.model.accessibilityAdvice
        color: Doduzuz.muted
        font.pixelSize: 11
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }
    Item { Layout.fillHeight: true }
}
