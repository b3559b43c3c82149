import QtQuick
import QtQuick.Layouts
import Velnora.Ui

ColumnLayout {
    id: step
    required property OnboardingModel model
    spacing: 12
    StepHeading {
        title: "Which language will you speak?"
        message: "Vocabulary, numbers and borrowed words all follow it. You can change it in one click, any time."
    }
    Item { Layout.fillHeight: true }
}
