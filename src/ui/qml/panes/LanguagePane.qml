import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velnora.Ui

SettingsPane {
    id: pane
    readonly property var controller: Velnora.controller
    title: "Input Language"
    subtitle: "The language you speak. Every language below is recognised; pick one and Velnora adapts its vocabulary and number handling to it."

    LanguageListModel {
        id: languages
        matchCodes: true
        query: search.text
        language: pane.controller.language
        // The header is identified by the language: a new one replaces the old.
        onLanguageChanged: if (header.depth > 0) header.replace(headerFor, languages.headerValues())
        function headerValues() {
            return { flag: languages.selectedFlag, name: languages.selectedName, capability: languages.selectedCapability }
        }
    }

    SettingsCard {
        StackView {
            id: header
            objectName: "languageHeader"
            Layout.fillWidth: true
            implicitHeight: 34
            clip: false
            Component.onCompleted: header.push(headerFor, languages.headerValues(), StackView.Immediate)
            replaceEnter: Transition {
                ParallelAnimation {
                    NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.houseDuration; easing: Motion.house }
                    NumberAnimation { property: "y"; from: 4; to: 0; duration: Motion.houseDuration; easing: Motion.house }
                }
            }
            replaceExit: Transition {
                ParallelAnimation {
                    NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.houseDuration; easing: Motion.house }
                    NumberAnimation { property: "y"; from: 0; to: 4; duration: Motion.houseDuration; easing: Motion.house }
                }
            }
        }
        Component { id: headerFor; LanguageHeader { } }

        SettingsSearchField {
            id: search
            objectName: "languageSearch"
            placeholderText: "Search 120+ languages…"
        }

        SettingsListBox {
            objectName: "languageList"
            implicitHeight: 232
            model: languages
            openAt: languages.selectedRow
            delegate: SettingsListRow {
                id: row
                required property string code
                required property string name
                required property string flag
                required property bool hasPack
                required property bool selected
                objectName: "languageRow_" + code
                onActivated: pane.controller.language = row.code
                RowLayout {
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 7
                    Text { text: row.flag; font.pixelSize: 13 }
                    Text { text: row.name; color: Doduzuz.ink; font.pixelSize: 12 }
                    Icon {
                        objectName: "languageSparkles_" + row.code
                        visible: row.hasPack
                        symbol: "sparkles"
                        size: 11
                        color: Doduzuz.amber
                        HoverHandler { id: sparkleHover }
                        ToolTipText { objectName: "sparklesTip"; text: "Ships with term and number rules"; shown: sparkleHover.hovered }
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: row.code
                        color: Doduzuz.muted
                        font.pixelSize: 10
                        font.family: "DejaVu Sans Mono"
                    }
                    Icon {
                        objectName: "languageCheck_" + row.code
                        symbol: "checkmark"
                        size: 11
                        font.weight: Font.Bold
                        color: Doduzuz.live
                        opacity: row.selected ? 1 : 0
                        visible: opacity > 0
                        Behavior on opacity { NumberAnimation { duration: Motion.houseDuration; easing: Motion.house } }
                    }
                }
            }
        }

        SettingsNotice {
            objectName: "languageNotice"
            symbol: "sparkles"
            tone: Doduzuz.violet
            text: "A sparkle marks languages that ship with built-in term and number rules. Any other language works too — add your own in the Terms pane."
        }
    }
}
