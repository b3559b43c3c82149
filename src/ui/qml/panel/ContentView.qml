import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velnora.Ui

// The tray panel: the language, one big button for the take, the shortcut hint, a banner when
// a grant is missing, and the ways out.
Item {
    id: view
    readonly property var controller: Velnora.controller
    readonly property var grants: Velnora.panelPermissions
    readonly property string status: Velnora.status
    implicitHeight: column.implicitHeight + 32

    Ambience {
        anchors.fill: parent
        border.color: Doduzuz.glassRim
    }

    ColumnLayout {
        id: column
        spacing: 14
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }

        // Header
        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            AppMark { size: 30 }
            ColumnLayout {
                spacing: 1
                Text { text: "Velnora"; color: Doduzuz.ink; font.pixelSize: 15; font.weight: Font.DemiBold }
                Text { objectName: "panelLanguage"; text: Velnora.languageName; color: Doduzuz.muted; font.pixelSize: 11 }
            }
            Item { Layout.fillWidth: true }
            Item {
                objectName: "panelSettings"
                implicitWidth: 26; implicitHeight: 26
                Icon { anchors.centerIn: parent; symbol: "gearshape"; size: 14; color: gearHover.hovered ? Doduzuz.ink : Doduzuz.muted }
                HoverHandler { id: gearHover }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Velnora.showSettings() }
                ToolTipText { text: "Settings"; shown: gearHover.hovered }
            }
        }

        // Action area
        ColumnLayout {
            visible: view.status !== "transcribing"
            spacing: 8
            Layout.fillWidth: true
            BigButton {
                objectName: view.status === "recording" ? "stopAndType" : "startRecording"
                Layout.fillWidth: true
                recording: view.status === "recording"
                symbol: recording ? "stop.fill" : "mic.fill"
                title: recording ? "Stop & Type" : "Start Recording"
                enabled: recording || view.grants.allGranted
                onClicked: view.controller.toggle()
            }
            Text {
                objectName: "panelHint"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Doduzuz.muted
                font.pixelSize: 11
                text: view.status === "recording"
                      ? (view.controller.activationMode === "toggle"
                         ? "Listening — press " + view.controller.shortcutDisplay + " again to transcribe"
                         : "Listening — release " + view.controller.shortcutDisplay + " to transcribe")
                      : view.controller.triggerDescription
            }
        }
        Rectangle {
            objectName: "transcribingRow"
            visible: view.status === "transcribing"
            Layout.fillWidth: true
            implicitHeight: 44
            radius: 12
            color: Doduzuz.glassFill
            border.color: Doduzuz.glassRim
            RowLayout {
                anchors { fill: parent; margins: 12 }
                spacing: 10
                BusyIndicator {
                    running: parent.visible
                    implicitWidth: 18; implicitHeight: 18
                    contentItem: Icon {
                        symbol: "arrow.clockwise"; size: 14; color: Doduzuz.body
                        RotationAnimator on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: view.status === "transcribing" }
                    }
                }
                Text { text: "Transcribing…"; color: Doduzuz.ink; font.pixelSize: 13; font.weight: Font.Medium }
                Item { Layout.fillWidth: true }
                QuietLink {
                    objectName: "cancelTranscription"
                    text: "Cancel"
                    tone: Doduzuz.muted
                    onClicked: view.controller.cancelTranscription()
                }
            }
        }

        // Permission banner
        Rectangle {
            objectName: "permissionBanner"
            visible: !view.grants.allGranted
            Layout.fillWidth: true
            implicitHeight: banner.implicitHeight + 20
            radius: 12
            color: bannerHover.hovered ? Doduzuz.glassFillHi : Doduzuz.glassFill
            border.color: Doduzuz.glassRim
            RowLayout {
                id: banner
                anchors { fill: parent; margins: 10 }
                spacing: 10
                Icon { symbol: "exclamationmark.triangle.fill"; color: Doduzuz.amber; size: 15 }
                ColumnLayout {
                    spacing: 1
                    Text { text: "Permissions needed"; color: Doduzuz.ink; font.pixelSize: 12; font.weight: Font.Medium }
                    Text { text: "Open Settings → Permissions"; color: Doduzuz.muted; font.pixelSize: 11 }
                }
                Item { Layout.fillWidth: true }
                Icon { symbol: "chevron.right"; color: Doduzuz.muted; size: 12 }
            }
            HoverHandler { id: bannerHover }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Velnora.showSettings() }
        }

        // Footer
        RowLayout {
            Layout.fillWidth: true
            QuietLink {
                objectName: "enableShortcut"
                visible: !view.controller.hotkeyActive
                text: "Enable shortcut"
                tone: Doduzuz.rose
                onClicked: view.controller.startHotkeyIfPossible()
            }
            Item { Layout.fillWidth: true }
            QuietLink {
                objectName: "quit"
                text: "Quit"
                tone: Doduzuz.muted
                onClicked: Velnora.quit()
            }
        }
    }
}
