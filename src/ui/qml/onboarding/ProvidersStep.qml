import QtQuick
import QtQuick.Layouts
import Velnora.Ui

ColumnLayout {
    id: step
    required property OnboardingModel model
    spacing: 7
    StepHeading {
        title: "Four ways to transcribe"
        message: "You are on the default endpoint — no account, no key, nothing to set up. Change that here or in Settings, whenever you like."
    }
    Item { implicitHeight: 5 }
    Repeater {
        model: step.model.providerRows
        delegate: OnboardingProviderRow {
            required property var modelData
            objectName: "provider_" + modelData.raw
            provider: modelData
            onChosen: step.model.selectProvider(modelData.raw)
        }
    }
    Item { Layout.fillHeight: true }
}
