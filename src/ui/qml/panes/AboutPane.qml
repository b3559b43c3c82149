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
            Text { text: "Dictation for Linux in 120+ languages"; color: Doduzuz.body; font.pixelSize: 12 }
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
                { label: "Requires", value: "Linux with X11 or Wayland, and PulseAudio or PipeWire" }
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
            text: "Audio is uploaded only while a transcription is running, and the recording itself is deleted immediately afterwards. Nothing is kept: what you dictate is typed at your cursor and then gone. Nothing is sent anywhere else, and API keys stay in a file only your user account can read."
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
            title: Velnora.diagnostics.copied ? "Copied" : "Copy diagnostics"
            size: "small"
            onClicked: Velnora.diagnostics.copy()
        }
    }
}
