import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The API key of a key-based provider: saved, revealed, replaced, removed and tested.
SettingsCard {
    id: card
    required property ProviderKeySection keys
    readonly property bool shown: card.keys.revealed.length > 0

    RowLayout {
        spacing: 12
        CardTitle { objectName: "keyTitle"; text: card.keys.title; detail: card.keys.detail }
        SettingsLink {
            objectName: "getKey"
            visible: card.keys.consoleUrl.length > 0
            Layout.alignment: Qt.AlignTop
            title: "Get a key"
            url: card.keys.consoleUrl
        }
    }

    RowLayout {
        objectName: "savedKeyRow"
        visible: card.keys.showsSavedKey
        spacing: 8
        Icon { symbol: "key.fill"; color: Doduzuz.amber; size: 13 }
        Text {
            objectName: "savedKeyText"
            text: card.keys.savedKeyText
            color: card.shown ? Doduzuz.ink : Doduzuz.muted
            font.family: card.shown ? "DejaVu Sans Mono" : Qt.application.font.family
            font.pixelSize: 12
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }
        SettingsButton {
            objectName: "showKey"
            size: "small"
            title: card.shown ? "Hide" : "Show"
            tooltip: card.shown ? "" : "Shows the saved key"
            onClicked: card.shown ? card.keys.hide() : card.keys.reveal()
        }
        SettingsButton { objectName: "replaceKey"; size: "small"; title: "Replace"; onClicked: card.keys.replace() }
        SettingsButton { objectName: "removeKey"; size: "small"; title: "Remove"; onClicked: card.keys.remove() }
    }

    RowLayout {
        objectName: "keyEntryRow"
        visible: !card.keys.showsSavedKey
        spacing: 6
        SettingsField {
            objectName: "keyField"
            placeholderText: "Paste your key"
            monospaced: true
            secure: !card.keys.editingKey
            text: card.keys.keyDraft
            onTextEdited: card.keys.keyDraft = text
            onSubmitted: card.keys.saveKey()
        }
        Rectangle {
            objectName: "eyeButton"
            implicitWidth: 28
            implicitHeight: 28
            radius: 7
            color: eyeHover.hovered ? Doduzuz.glassFillHi : Doduzuz.glassFill
            border.color: Doduzuz.glassRim
            Icon {
                objectName: "eyeSymbol"
                anchors.centerIn: parent
                symbol: card.keys.editingKey ? "eye.slash" : "eye"
                size: 13
                color: Doduzuz.body
            }
            HoverHandler { id: eyeHover }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.keys.editingKey = !card.keys.editingKey
            }
            ToolTipText {
                text: card.keys.editingKey ? "Hide key" : "Show what you are typing"
                shown: eyeHover.hovered
            }
        }
        SettingsButton {
            objectName: "saveKey"
            size: "small"
            style: "primary"
            title: "Save"
            enabled: card.keys.canSave
            onClicked: card.keys.saveKey()
        }
        SettingsButton {
            objectName: "cancelKey"
            size: "small"
            title: "Cancel"
            visible: card.keys.canCancel
            onClicked: card.keys.cancelReplace()
        }
    }

    RowLayout {
        spacing: 8
        SettingsButton {
            objectName: "testKey"
            size: "small"
            title: card.keys.checkTitle
            enabled: card.keys.canCheck
            onClicked: card.keys.check()
        }
        SettingsSpinner { objectName: "keySpinner"; visible: card.keys.checking; size: 12 }
        Text {
            objectName: "checkResult"
            visible: card.keys.hasCheckResult
            text: card.keys.checkResult
            color: card.keys.checkWorked ? Doduzuz.live : Doduzuz.body
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Item { Layout.fillWidth: !card.keys.hasCheckResult }
    }
}
