import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// Voice in, the chosen provider in the middle, text out.
Item {
    id: hero
    required property OnboardingModel model

    RowLayout {
        anchors.centerIn: parent
        spacing: 16
        Stage { symbol: "mic.fill"; caption: "you speak"; Layout.alignment: Qt.AlignTop }
        Icon { symbol: "chevron.right"; color: Doduzuz.muted; size: 16; Layout.alignment: Qt.AlignTop; Layout.topMargin: 24 }
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 150
            implicitHeight: 104
            // The provider changes with a cross-fade and a small slide.
            Repeater {
                model: [hero.model.providerSymbol]
                delegate: Stage {
                    required property string modelData
                    objectName: "providersHeroChosen"
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: modelData
                    lit: true
                    caption: "transcribed by"
                    title: hero.model.providerName
                    opacity: 0
                    Component.onCompleted: opacity = 1
                    Behavior on opacity { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
                }
            }
        }
        Icon { symbol: "chevron.right"; color: Doduzuz.muted; size: 16; Layout.alignment: Qt.AlignTop; Layout.topMargin: 24 }
        Stage { symbol: "text.cursor"; caption: "typed for you"; Layout.alignment: Qt.AlignTop }
    }

    component Stage: Column {
        property string symbol
        property string caption
        property string title
        property bool lit: false
        spacing: 8
        GlassPanel {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64; height: 64
            corner: 18
            lit: parent.lit ? Doduzuz.amber : "transparent"
            Icon { anchors.centerIn: parent; symbol: parent.parent.symbol; size: 26; color: parent.parent.lit ? Doduzuz.amber : Doduzuz.body }
        }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: parent.caption; color: Doduzuz.muted; font.pixelSize: 12 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            // Kept in the layout when empty, so the three symbols line up.
            opacity: parent.title.length > 0 ? 1 : 0
            text: parent.title.length > 0 ? parent.title : " "
            color: Doduzuz.ink
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }
}
