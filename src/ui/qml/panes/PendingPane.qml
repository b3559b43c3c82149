import QtQuick
import Velnora.Ui

// A pane whose controls are still to come: its title and one honest line.
SettingsPane {
    Text {
        text: "This pane is not built yet."
        color: Doduzuz.body
        font.pixelSize: 12
    }
}
