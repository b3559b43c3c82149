import QtQuick
import QtQuick.Layouts
import Velnora.Ui

ColumnLayout {
    property bool entered: false
    spacing: 18
    StepHeading {
        title: "Hold, speak, let go"
        message: "Your words are typed straight into whatever you are using — Mail, Slack, a terminal, anywhere a cursor blinks. Nothing to copy, nothing to paste."
    }
    FactChips {
        Layout.alignment: Qt.AlignHCenter
        entered: parent.entered
        facts: [["cursorarrow.rays", "Types at your cursor"], ["hand.tap", "Hold, or press to toggle"],
                ["doc.on.clipboard", "Nothing to paste"]]
    }
    Item { Layout.fillHeight: true }
}
