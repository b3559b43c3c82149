import QtQuick
import Velnora.Ui

Window {
    title: "Velnora Settings"
    width: 790
    height: 620
    color: Doduzuz.canvas

    SettingsView {
        objectName: "settingsView"
        anchors.fill: parent
    }
}
