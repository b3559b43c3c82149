import QtQuick
import QtQuick.Layouts
import Velnora.Ui

SettingsPane {
    id: pane
    readonly property var grants: Velnora.panePermissions
    title: "Permissions"
    subtitle: "Velnora needs two system permissions: one to hear you, one to press keys on your behalf."
    Component.onCompleted: grants.attach()
    Component.onDestruction: grants.detach()

    SettingsCard {
        PermissionRow {
            objectName: "microphoneRow"
            symbol: "mic.fill"
            title: "Microphone"
            detail: "Records what you say, only while a take is running."
            granted: pane.grants.microphoneGranted
            onGrant: pane.grants.microphoneDenied ? pane.grants.openMicrophoneSettings() : pane.grants.requestMicrophone()
        }
        CardDivider { }
        PermissionRow {
            objectName: "accessibilityRow"
            symbol: "keyboard"
            title: Velnora.platformTexts.keyboardAccess
            detail: "Detects your shortcut and types the text at your cursor."
            granted: pane.grants.accessibilityTrusted
            onGrant: pane.grants.promptAccessibility()
        }
    }

    SettingsNotice {
        objectName: "accessibilityAdvice"
        visible: !pane.grants.accessibilityTrusted && pane.grants.accessibilityAdvice !== ""
        symbol: "info.circle"
        text: pane.grants.accessibilityAdvice
    }

    SettingsNotice {
        objectName: "shortcutInactive"
        visible: !Velnora.controller.hotkeyActive
        text: Velnora.platformTexts.shortcutInactiveNotice
        actionTitle: "Enable"
        onAction: Velnora.controller.startHotkeyIfPossible()
    }

    SettingsNotice {
        symbol: "lock.shield"
        tone: Doduzuz.live
        text: "Audio is uploaded only while transcribing and the local recording is deleted straight after. Nothing else is watched, logged or sent."
    }
}
