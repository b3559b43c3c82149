import QtQuick
import QtQuick.Layouts
import Velnora.Ui

ColumnLayout {
    property bool entered: false
    spacing: 18
    StepHeading {
        title: Velnora.platformTexts.welcomeHeading
        message: "No dock icon and no window in your way. Click the caret up there any time — everything else happens wherever your cursor already is."
    }
    FactChips {
        Layout.alignment: Qt.AlignHCenter
        entered: parent.entered
        facts: [["menubar.arrow.up.rectangle", "Menu bar only"], ["globe", "120+ languages"],
                ["bolt.fill", "Ready the moment you log in"]]
    }
    Item { Layout.fillHeight: true }
}
