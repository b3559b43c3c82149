import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velnora.Ui

// The settings window's content: the sidebar of panes and the detail area that slides between them.
Item {
    id: view
    readonly property var navigator: Velnora.navigator
    property bool drifting: false
    Component.onCompleted: drifting = true

    Rectangle { anchors.fill: parent; color: Doduzuz.canvas }
    AmbientField { anchors.fill: parent; active: view.drifting && Window.window !== null && Window.window.visible }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            objectName: "sidebar"
            Layout.preferredWidth: 186 - 24
            Layout.fillWidth: false
            Layout.fillHeight: true
            Layout.margins: 12
            spacing: 9
            RowLayout {
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                spacing: 9
                AppMark { size: 26 }
                ColumnLayout {
                    spacing: 0
                    Text { text: "Velnora"; color: Doduzuz.ink; font.pixelSize: 14; font.weight: Font.DemiBold }
                    Text { objectName: "sidebarVersion"; text: "Version " + Velnora.version; color: Doduzuz.muted; font.pixelSize: 11 }
                }
            }
            Repeater {
                model: view.navigator.tabs
                delegate: SidebarRow {
                    required property var modelData
                    objectName: "tab_" + modelData.id
                    Layout.fillWidth: true
                    title: modelData.title
                    symbol: modelData.symbol
                    selected: view.navigator.tab === modelData.id
                    onClicked: view.navigator.select(modelData.id)
                }
            }
            Item { Layout.fillHeight: true }
            StatusFooter { Layout.fillWidth: true }
        }
        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Qt.rgba(1, 1, 1, 0.07) }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            SettingsNotice {
                id: writeFailure
                objectName: "writeFailure"
                visible: Velnora.preferenceWrites.lastWriteError.length > 0
                text: "Velnora could not save this change: " + Velnora.preferenceWrites.lastWriteError
                tone: Doduzuz.rec
                z: 1
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
            }
            StackView {
                id: detail
                objectName: "detail"
                anchors.fill: parent
                readonly property int rise: view.navigator.goingDown ? 1 : -1
                replaceEnter: Transition {
                    ParallelAnimation {
                        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.houseDuration; easing: Motion.house }
                        NumberAnimation { property: "y"; from: 14 * detail.rise; to: 0; duration: Motion.houseDuration; easing: Motion.house }
                    }
                }
                replaceExit: Transition {
                    ParallelAnimation {
                        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.houseDuration; easing: Motion.house }
                        NumberAnimation { property: "y"; from: 0; to: -10 * detail.rise; duration: Motion.houseDuration; easing: Motion.house }
                    }
                }
                Component.onCompleted: detail.push(paneFor(view.navigator.tab), {}, StackView.Immediate)
                Connections {
                    target: view.navigator
                    function onTabChanged() { detail.replace(view.paneFor(view.navigator.tab)) }
                }
            }
        }
    }

    function paneFor(tab) {
        switch (tab) {
        case "general": return generalPane
        case "shortcut": return shortcutPane
        case "permissions": return permissionsPane
        case "about": return aboutPane
        case "language": return languagePane
        case "providers": return providersPane
        default: return termsPane
        }
    }
    Component { id: generalPane; GeneralPane { objectName: "pane_general" } }
    Component { id: shortcutPane; ShortcutPane { objectName: "pane_shortcut" } }
    Component { id: permissionsPane; PermissionsPane { objectName: "pane_permissions" } }
    Component { id: aboutPane; AboutPane { objectName: "pane_about" } }
    Component { id: languagePane; LanguagePane { objectName: "pane_language" } }
    Component { id: providersPane; ProvidersPane { objectName: "pane_providers" } }
    Component { id: termsPane; TermsPane { objectName: "pane_terms" } }
}
