import QtQuick
import QtQuick.Layouts
import Velnora.Ui

ColumnLayout {
    property bool entered: false
    spacing: 18
    StepHeading {
        title: Velnora.platformTexts.welcomeHeading
        message: Velnora.platformTexts.welcomeDetail
    }
    FactChips {
        Layout.alignment: Qt.AlignHCenter
        entered: parent.entered
        facts: [["menubar.arrow.up.rectangle", Velnora.platformTexts.trayOnlyChip], ["globe", "120+ languages"],
                ["bolt.fill", "Ready the moment you log in"]]
    }
    Item { Layout.fillHeight: true }
}
