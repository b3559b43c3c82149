import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The recap: what was chosen, straight from the shared objects.
ColumnLayout {
    id: step
    required property OnboardingModel model
    property bool entered: false
    spacing: 16
    StepHeading {
        title: "You are all set"
        message: Velnora.platformTexts.doneDetail
    }
    Row {
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        RecapChip { objectName: "recapShortcut"; index: 0; symbol: "keyboard"; text: step.model.recapShortcut }
        RecapChip { objectName: "recapLanguage"; index: 1; emoji: step.model.recapFlag; text: step.model.recapLanguage }
        RecapChip { objectName: "recapProvider"; index: 2; symbol: "waveform"; text: step.model.providerName }
    }
    Text {
        objectName: "doneFootnote"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 403
        Layout.preferredWidth: 403
        text: Velnora.platformTexts.doneFootnote
        color: Doduzuz.muted
        font.pixelSize: 12
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        opacity: step.entered ? 1 : 0
        Behavior on opacity { SequentialAnimation {
            PauseAnimation { duration: 340 }
            NumberAnimation { duration: Motion.onboardingSoftDuration; easing: Motion.house } } }
    }
    Item { Layout.fillHeight: true }

    component RecapChip: Rectangle {
        id: chip
        property int index
        property string symbol
        property string emoji
        property string text
        width: chipRow.implicitWidth + 26
        height: 32
        radius: 16
        color: Doduzuz.glassFillHi
        border.color: Doduzuz.glassRim
        opacity: step.entered ? 1 : 0
        Behavior on opacity { SequentialAnimation {
            PauseAnimation { duration: 120 + 60 * chip.index }
            NumberAnimation { duration: Motion.onboardingSoftDuration; easing: Motion.house } } }
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 7
            Icon { visible: chip.symbol.length > 0; symbol: chip.symbol; color: Doduzuz.amber; size: 13; anchors.verticalCenter: parent.verticalCenter }
            Text { visible: chip.emoji.length > 0; text: chip.emoji; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter }
            Text { objectName: chip.objectName + "Text"; text: chip.text; color: Doduzuz.ink; font.pixelSize: 13; font.weight: Font.Medium; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
