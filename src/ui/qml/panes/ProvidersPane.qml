import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// Where the audio goes: the provider, its model, its API key or the on-device model. The sections
// of a newly chosen provider fade in.
SettingsPane {
    id: pane
    readonly property ProviderPaneModel providers: Velnora.providerPane(pane)
    readonly property ProviderKeySection keys: providers.keys
    readonly property ProviderModelSection onDevice: providers.onDevice
    title: "Transcription Provider"
    subtitle: "Where your audio is sent to be turned into text. The default option needs no account; the others use your own API key and are billed to you."

    SettingsCard {
        objectName: "providerCard"
        spacing: 4
        Repeater {
            model: pane.providers.choices
            delegate: SettingsChoice {
                required property var modelData
                objectName: "provider_" + modelData.value
                title: modelData.title
                detail: modelData.detail
                selected: pane.providers.provider === modelData.value
                onPicked: pane.providers.choose(modelData.value)
                trailing: SettingsTag {
                    objectName: "tag_" + modelData.value
                    text: modelData.tag
                    tone: Doduzuz[modelData.tagTone]
                }
            }
        }
    }

    SettingsCard {
        objectName: "modelCard"
        visible: pane.providers.showsModels
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
        RowLayout {
            spacing: 12
            CardTitle { text: "Model"; detail: pane.providers.modelDetail }
            SettingsMenu {
                objectName: "modelMenu"
                menuWidth: 190
                Layout.alignment: Qt.AlignTop
                options: pane.providers.models
                current: pane.providers.model
                onPicked: (value) => pane.providers.chooseModel(value)
            }
        }
    }

    KeyCard {
        objectName: "keyCard"
        visible: pane.providers.section === "key"
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
        keys: pane.keys
    }

    OnDeviceModelCard {
        objectName: "onDeviceCard"
        visible: pane.providers.section === "model"
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
        onDevice: pane.onDevice
    }

    SettingsNotice {
        objectName: "privacyNotice"
        symbol: "lock.shield"
        tone: Doduzuz.violet
        text: pane.providers.privacyNotice
    }
}
