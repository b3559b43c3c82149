import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The catalogue to pick from: names matched as typed, the chosen language on top while nothing is.
ColumnLayout {
    id: step
    required property OnboardingModel model
    spacing: 12
    StepHeading {
        title: "Which language will you speak?"
        message: "Vocabulary, numbers and borrowed words all follow it. You can change it in one click, any time."
    }
    SettingsSearchField {
        id: search
        objectName: "languageSearch"
        Layout.fillWidth: true
        implicitHeight: 32
        placeholderText: "Search 120+ languages"
    }
    ListView {
        id: list
        objectName: "languageList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 6
        boundsBehavior: Flickable.StopAtBounds
        model: LanguageListModel {
            id: languages
            objectName: "languageResults"
            matchCodes: false
            selectedFirst: true
            query: search.text
            language: Velnora.controller.language
            // A new choice goes to the top: show the top.
            onLanguageChanged: list.positionViewAtBeginning()
        }
        delegate: OnboardingLanguageRow {
            objectName: "languageRow_" + code
            width: ListView.view.width
            onChosen: step.model.selectLanguage(code)
        }
    }
}
