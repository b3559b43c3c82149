import QtQuick
import QtQuick.Layouts
import Velnora.Ui

SettingsPane {
    id: pane
    readonly property var store: Velnora.terms
    title: "Terms & Numbers"
    subtitle: "Recognition writes everything in the input language's own script. These rules restore English spelling for borrowed words and turn spoken numbers into digits."

    TermsPaneModel {
        id: rules
        objectName: "termsModel"
        context: Velnora
        language: Velnora.controller.language
    }

    SettingsCard {
        RowLayout {
            spacing: 8
            Icon { symbol: "globe"; size: 13; color: Doduzuz.violet }
            Text {
                objectName: "termsHeader"
                text: "Editing rules for " + rules.languageName
                color: Doduzuz.ink
                font.pixelSize: 13
                font.weight: Font.DemiBold
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            SettingsTag {
                objectName: "customisedTag"
                visible: rules.customised
                text: "customised"
                tone: Doduzuz.amber
            }
        }
    }

    SettingsCard {
        SettingsToggle {
            objectName: "termsEnabled"
            title: "Convert spoken terms to English spelling"
            checked: pane.store.enabled
            onToggled: (on) => pane.store.enabled = on
        }
        SettingsToggle {
            objectName: "numbersEnabled"
            title: "Write spoken numbers as digits"
            detail: rules.numbersDetail
            checked: pane.store.numbersEnabled
            onToggled: (on) => pane.store.numbersEnabled = on
        }
        CardDivider { visible: digitStyle.visible }
        SettingsSegmented {
            id: digitStyle
            objectName: "digitStyle"
            visible: pane.store.numbersEnabled && rules.hasNumberTable
            Layout.fillWidth: true
            options: rules.digitStyles
            current: pane.store.digitStyle
            onPicked: (value) => pane.store.digitStyle = value
        }
    }

    SettingsCard {
        RowLayout {
            spacing: 8
            SettingsSearchField {
                objectName: "termsSearch"
                placeholderText: "Search terms…"
                text: rules.search
                onTextChanged: rules.search = text
            }
            SettingsButton {
                objectName: "importTerms"
                title: "Import"
                symbol: "square.and.arrow.down"
                tooltip: "Import terms from a JSON file. Imported entries are merged in and win on conflict."
                onClicked: rules.importTerms()
            }
            SettingsButton {
                objectName: "exportTerms"
                title: "Export"
                symbol: "square.and.arrow.up"
                tooltip: "Save the current terms for this language as a JSON file."
                enabled: rules.entryCount > 0
                onClicked: rules.exportTerms()
            }
        }

        ColumnLayout {
            objectName: "termsEmpty"
            visible: rules.entryCount === 0
            spacing: 6
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            Icon { symbol: "character.book.closed"; size: 22; color: Doduzuz.muted; Layout.alignment: Qt.AlignHCenter }
            Text {
                objectName: "termsEmptyTitle"
                text: rules.emptyTitle
                color: Doduzuz.ink
                font.pixelSize: 13
                font.weight: Font.Medium
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                text: "Latin-script languages rarely need them — recognition already spells borrowed words correctly. Add rules below if yours does."
                color: Doduzuz.muted
                font.pixelSize: 11
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        SettingsListBox {
            objectName: "termsList"
            visible: rules.entryCount > 0
            implicitHeight: 168
            model: rules
            enabled: pane.store.enabled
            opacity: enabled ? 1 : 0.5
            Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
            list.add: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.houseDuration; easing: Motion.house }
            }
            list.remove: Transition {
                NumberAnimation { property: "opacity"; to: 0; duration: Motion.houseDuration; easing: Motion.house }
            }
            list.displaced: Transition {
                NumberAnimation { property: "y"; duration: Motion.houseDuration; easing: Motion.house }
            }
            delegate: SettingsListRow {
                id: row
                required property string spoken
                required property string typed
                required selected
                objectName: "termRow_" + spoken
                onActivated: rules.toggle(row.spoken)
                RowLayout {
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    Text { text: row.spoken; color: Doduzuz.ink; font.pixelSize: 12 }
                    Icon { symbol: "arrow.right"; size: 10; color: Doduzuz.muted }
                    Text { text: row.typed; color: Doduzuz.body; font.pixelSize: 12; Layout.fillWidth: true; elide: Text.ElideRight }
                }
            }
        }
    }

    SettingsCard {
        CardTitle { text: "Add a rule"; detail: "What you say, and what should be typed instead." }
        RowLayout {
            spacing: 8
            SettingsField { id: newSpoken; objectName: "newSpoken"; placeholderText: "Spoken" }
            SettingsField { id: newTyped; objectName: "newTyped"; placeholderText: "Typed"; onSubmitted: pane.addRule() }
            SettingsButton {
                objectName: "addRule"
                title: "Add"
                style: "primary"
                enabled: newSpoken.text.length > 0 && newTyped.text.length > 0
                onClicked: pane.addRule()
            }
        }
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        SettingsButton {
            objectName: "removeSelected"
            title: "Remove selected"
            style: "destructive"
            enabled: rules.selection.length > 0
            onClicked: rules.removeSelected()
        }
        Text { objectName: "termsCount"; text: rules.countText; color: Doduzuz.muted; font.pixelSize: 11 }
        Item { Layout.fillWidth: true }
        SettingsButton {
            objectName: "restoreDefaults"
            title: "Restore defaults"
            enabled: rules.customised
            onClicked: rules.restoreDefaults()
        }
    }

    SettingsAlert {
        objectName: "termsAlert"
        title: "Term Dictionary"
        text: rules.ioMessage
        onDismissed: rules.dismissMessage()
    }

    function addRule() {
        if (rules.add(newSpoken.text, newTyped.text)) {
            newSpoken.clear()
            newTyped.clear()
        }
    }
}
