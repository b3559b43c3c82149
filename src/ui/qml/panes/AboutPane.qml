import QtQuick
import QtQuick.Layouts
import Velnora.Ui

SettingsPane {
    id: pane
    title: "About"

    RowLayout {
        spacing: 14
        AppMark { size: 54 }
        ColumnLayout {
            spacing: 2
            Text { text: "Velnora"; color: Doduzuz.ink; font.pixelSize: 17; font.weight: Font.DemiBold }
            Text { text: Velnora.platformTexts.aboutTagline; color: Doduzuz.body; font.pixelSize: 12 }
        }
    }

    SettingsCard {
        spacing: 9
        Repeater {
            model: [
                { label: "Version", value: Velnora.version + " (build " + Velnora.build + ")" },
                { label: "Input language", value: Velnora.languageName },
                { label: "Provider", value: Velnora.providerName },
                { label: "Shortcut", value: Velnora.controller.triggerDescription },
                { label: "Requires", value: Velnora.platformTexts.aboutRequires }
            ]
            delegate: ColumnLayout {
                required property var modelData
                required property int index
                spacing: 9
                Layout.fillWidth: true
                CardDivider { visible: parent.index > 0 }
                RowLayout {
                    spacing: 16
                    Text { text: modelData.label; color: Doduzuz.muted; font.pixelSize: 12; Layout.alignment: Qt.AlignTop }
                    Text {
                        objectName: "about_" + modelData.label
                        text: modelData.value
                        color: Doduzuz.ink
                        font.pixelSize: 12
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    SettingsCard {
        CardTitle { text: "Privacy" }
        Text {
            text: Velnora.platformTexts.aboutPrivacy
            color: Doduzuz.muted
            font.pixelSize: 12
            lineHeightMode: Text.FixedHeight
            lineHeight: 17
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            text: "Made for people who think in more than one language"
            color: Doduzuz.muted
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        SettingsButton { objectName: "welcomeGuide"; title: "Welcome guide"; size: "small"; onClicked: Velnora.showWelcome() }
        SettingsButton {
            objectName: "copyDiagnostics"
            title: Velnora.aboutPane.copied ? "Copied" : "Copy diagnostics"
            size: "small"
            onClicked: Velnora.aboutPane.copy()
        }
    }
}
