import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The on-device model: the variant, its download or import, and what is installed.
SettingsCard {
    id: card
    required property ProviderModelSection onDevice
    readonly property string controls: card.onDevice.controls

    SettingsSegmented {
        objectName: "variantSwitch"
        Layout.fillWidth: true
        options: card.onDevice.variants
        current: card.onDevice.variant
        enabled: !card.onDevice.busy
        onPicked: (value) => card.onDevice.chooseVariant(value)
    }
    Text {
        objectName: "variantDescription"
        text: card.onDevice.description
        color: Doduzuz.muted
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    SettingsToggle {
        objectName: "fastArithmetic"
        title: "Fast arithmetic"
        detail: "Runs the model in 8-bit arithmetic where this processor has the instructions for it: text comes back sooner, in nearly the same words. Off: exact 32-bit arithmetic."
        checked: card.onDevice.fastArithmetic
        onToggled: (on) => card.onDevice.fastArithmetic = on
    }

    RowLayout {
        spacing: 10
        IconTile { objectName: "modelTile"; symbol: "cpu"; lit: card.onDevice.ready }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                objectName: "modelTitle"
                text: card.onDevice.title
                color: Doduzuz.ink
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Text {
                objectName: "modelSubtitle"
                text: card.onDevice.subtitle
                color: Doduzuz.muted
                font.pixelSize: 11
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        SettingsButton {
            objectName: "downloadModel"
            visible: card.controls === "download"
            size: "small"
            style: "primary"
            symbol: "arrow.down"
            title: "Download"
            onClicked: card.onDevice.download()
        }
        SettingsSpinner { objectName: "modelSpinner"; visible: card.controls === "spinner"; color: Doduzuz.rose }
        SettingsButton {
            objectName: "pauseModel"
            visible: card.controls === "pause"
            size: "small"
            title: "Pause"
            onClicked: card.onDevice.pause()
        }
        SettingsButton {
            objectName: "resumeModel"
            visible: card.controls === "resume"
            size: "small"
            title: "Resume"
            onClicked: card.onDevice.resume()
        }
        SettingsButton {
            objectName: "cancelModel"
            visible: card.controls === "pause" || card.controls === "resume"
            size: "small"
            title: "Cancel"
            onClicked: card.onDevice.cancel()
        }
        SettingsButton {
            objectName: "removeModel"
            visible: card.controls === "remove"
            size: "small"
            style: "destructive"
            title: "Remove"
            onClicked: card.onDevice.remove()
        }
    }

    ColumnLayout {
        objectName: "progressArea"
        visible: card.onDevice.showsProgress
        spacing: 5
        SettingsProgress { objectName: "modelProgress"; value: card.onDevice.progress }
        RowLayout {
            spacing: 8
            Text {
                objectName: "progressLabel"
                text: card.onDevice.progressLabel
                color: Doduzuz.muted
                font.pixelSize: 11
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            Text {
                objectName: "progressSpeed"
                visible: text.length > 0
                text: card.onDevice.speed
                color: Doduzuz.muted
                font.pixelSize: 11
            }
            Text {
                objectName: "progressSizes"
                text: card.onDevice.sizes
                color: Doduzuz.muted
                font.pixelSize: 11
            }
        }
    }

    SettingsNotice {
        objectName: "modelFailure"
        visible: card.onDevice.state === "failed"
        text: card.onDevice.failureMessage
    }
    SettingsNotice {
        objectName: "modelReady"
        visible: card.onDevice.ready
        symbol: "bolt.badge.checkmark"
        tone: Doduzuz.live
        text: card.onDevice.readyNotice
    }

    SettingsButton {
        objectName: "installFromFolder"
        visible: card.onDevice.canInstallFromFolder
        size: "small"
        symbol: "folder"
        title: "Install from folder…"
        tooltip: "Installs a Whisper checkpoint folder already on this computer"
        onClicked: card.onDevice.installFromFolder()
    }
}
