import QtQuick
import Velnora.Ui

// Nine common languages as chips, three rows of three; a click picks the language.
Item {
    id: hero
    required property OnboardingModel model
    property bool entered: false
    readonly property var chips: model.languageChips

    Column {
        anchors.centerIn: parent
        spacing: 9
        Repeater {
            model: Math.ceil(hero.chips.length / 3)
            delegate: Row {
                id: chipRow
                required property int index
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                opacity: hero.entered ? 1 : 0
                property real lift: hero.entered ? 0 : 10
                transform: Translate { y: chipRow.lift }
                Behavior on opacity { SequentialAnimation {
                    PauseAnimation { duration: 60 * chipRow.index }
                    NumberAnimation { duration: Motion.onboardingSoftDuration; easing: Motion.house } } }
                Behavior on lift { SequentialAnimation {
                    PauseAnimation { duration: 60 * chipRow.index }
                    NumberAnimation { duration: Motion.onboardingSoftDuration; easing: Motion.house } } }
                Repeater {
                    model: hero.chips.slice(chipRow.index * 3, chipRow.index * 3 + 3)
                    delegate: Item {
                        id: chip
                        required property var modelData
                        readonly property bool chosen: Velnora.controller.language === modelData.code
                        objectName: "chip_" + modelData.code
                        width: label.implicitWidth + 30
                        height: 34
                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: chipHover.hovered ? Doduzuz.glassFillHi : Doduzuz.glassFill
                            border.color: Doduzuz.glassRim
                            opacity: chip.chosen ? 0 : 1
                        }
                        GradientBox {
                            anchors.fill: parent
                            radius: height / 2
                            colors: Doduzuz.gradient
                            opacity: chip.chosen ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
                        }
                        Row {
                            id: label
                            anchors.centerIn: parent
                            spacing: 7
                            Text { text: chip.modelData.flag; font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                text: chip.modelData.shortName
                                color: chip.chosen ? "white" : Doduzuz.body
                                font.pixelSize: 13
                                font.weight: chip.chosen ? Font.DemiBold : Font.Normal
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        HoverHandler { id: chipHover }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: hero.model.selectLanguage(chip.modelData.code)
                        }
                    }
                }
            }
        }
    }
}
