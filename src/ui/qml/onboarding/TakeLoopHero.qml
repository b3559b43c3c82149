import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A miniature screen acting out one take, over and over: hold, speak, transcribe, type, done.
Item {
    id: hero
    property bool active: false
    // "idle", "listening", "transcribing", "typing", "done"
    property string beat: "idle"
    property int typed: 0
    readonly property string sentence: "deploy the server"
    readonly property var captions: ({
        idle: "Hold your key to dictate",
        listening: "Holding the key — speak now",
        transcribing: "Transcribing…",
        typing: "Typing at the cursor…",
        done: "Done — typed at the cursor"
    })

    SequentialAnimation {
        running: hero.active
        loops: Animation.Infinite
        PropertyAction { target: hero; property: "typed"; value: 0 }
        PropertyAction { target: hero; property: "beat"; value: "idle" }
        PauseAnimation { duration: 700 }
        PropertyAction { target: hero; property: "beat"; value: "listening" }
        PauseAnimation { duration: 1700 }
        PropertyAction { target: hero; property: "beat"; value: "transcribing" }
        PauseAnimation { duration: 900 }
        PropertyAction { target: hero; property: "beat"; value: "typing" }
        PauseAnimation { duration: 250 }
        NumberAnimation { target: hero; property: "typed"; from: 0; to: hero.sentence.length; duration: 45 * hero.sentence.length }
        PropertyAction { target: hero; property: "beat"; value: "done" }
        PauseAnimation { duration: 1500 }
    }

    GlassPanel {
        id: screen
        anchors.horizontalCenter: parent.horizontalCenter
        y: 22
        width: 400
        height: 160
        corner: 14
        // An application window's title bar, its buttons on the right.
        RowLayout {
            id: menu
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 12; rightMargin: 12; topMargin: 7 }
            spacing: 8
            Text { text: "Mail"; color: Doduzuz.ink; font.pixelSize: 11; font.weight: Font.DemiBold }
            Item { Layout.fillWidth: true }
            Repeater {
                model: 3
                Rectangle { width: 10; height: 10; radius: 5; color: Doduzuz.tint("white", 0.22) }
            }
        }
        Text {
            anchors { horizontalCenter: parent.horizontalCenter; verticalCenter: menu.verticalCenter }
            text: "New message"
            color: Doduzuz.body
            font.pixelSize: 11
        }
        Rectangle { anchors { left: parent.left; right: parent.right; top: menu.bottom; topMargin: 6 } height: 1; color: Doduzuz.glassRim }
        // The message being written.
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 14; topMargin: 0 }
            height: 100
            radius: 9
            color: Qt.rgba(0, 0, 0, 0.25)
            border.color: Doduzuz.glassRim
            Text { x: 12; y: 9; text: "NEW MESSAGE"; color: Doduzuz.muted; font.pixelSize: 10; font.weight: Font.DemiBold; font.letterSpacing: 0.8 }
            Row {
                x: 12; y: 36
                spacing: 1
                Text {
                    objectName: "takeLoopTyped"
                    text: hero.sentence.substring(0, hero.typed)
                    color: Doduzuz.ink
                    font.pixelSize: 15
                }
                Rectangle { width: 2; height: 17; radius: 1; color: Doduzuz.violet }
            }
        }
        // The capsule as it looks while listening and transcribing.
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: -13
            width: 112; height: 28; radius: 14
            color: Qt.rgba(0.09, 0.07, 0.11, 0.96)
            border.color: Doduzuz.glassRim
            opacity: hero.beat === "listening" || hero.beat === "transcribing" ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
            Row {
                anchors.centerIn: parent
                spacing: 7
                Orb { busy: hero.beat === "transcribing"; scheme: hero.beat === "listening" ? "alert" : "standard"; visible: hero.active; anchors.verticalCenter: parent.verticalCenter }
                Text { text: hero.beat === "listening" ? "Listening" : "Transcribing"; color: Doduzuz.ink; font.pixelSize: 11; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }
    Text {
        objectName: "takeLoopCaption"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: screen.bottom
        anchors.topMargin: 22
        text: hero.captions[hero.beat]
        color: Doduzuz.body
        font.pixelSize: 13
        font.weight: Font.Medium
    }
}
