import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// The card: glow, ambient light, the current step's hero and content, and the footer.
Item {
    id: view
    required property OnboardingModel model
    // The window is on screen.
    property bool live: false
    // Set once the view is first shown: starts the glow, the ambient light and the heroes' loops.
    property bool looping: false
    readonly property bool animating: looping && live
    readonly property Item cardItem: card
    readonly property real cardRadius: 34
    focus: true
    Component.onCompleted: looping = true

    Keys.onReturnPressed: view.model.activatePrimary()
    Keys.onEnterPressed: view.model.activatePrimary()
    Keys.onEscapePressed: view.model.close()

    Item {
        id: card
        objectName: "onboardingCard"
        width: 620
        height: 660
        anchors.centerIn: parent

        Rectangle { anchors.fill: parent; radius: view.cardRadius; color: Doduzuz.canvas }
        // Clipped inside the rounded corners; the glow's rim hides the clip's edge.
        AmbientField { anchors.fill: parent; anchors.margins: 10; active: view.animating }
        // Over the field, so the light hides what of it spills past the rounded corners.
        CardGlow {
            objectName: "cardGlow"
            x: -(view.width - card.width) / 2
            y: -(view.height - card.height) / 2
            width: view.width
            height: view.height
            card: Qt.size(card.width, card.height)
            radius: view.cardRadius
            spread: 46
            fill: Doduzuz.canvas
            edge: 16
            colors: [Doduzuz.tint(Doduzuz.amber, 0.7), Doduzuz.tint(Doduzuz.rose, 0.7),
                     Doduzuz.tint(Doduzuz.violet, 0.7), Doduzuz.tint(Doduzuz.blue, 0.7)]
            // A full turn every 5.5 s in steps of 50 ms: the light is too soft for the steps to show,
            // and each one repaints the whole window in software.
            Timer {
                interval: 50
                repeat: true
                running: view.animating
                onTriggered: parent.angle = (parent.angle + 360 * interval / 5500) % 360
            }
        }
        Rectangle { anchors.fill: parent; radius: view.cardRadius; color: "transparent"; border.color: Qt.rgba(1, 1, 1, 0.12) }
        // Dragging the card's background moves the window.
        MouseArea {
            anchors.fill: parent
            onPressed: view.Window.window.startSystemMove()
        }

        Item {
            id: heroArea
            objectName: "heroArea"
            x: 14; y: 14
            width: parent.width - 28
            height: 246 - 14
            clip: true
            Rectangle {
                anchors.fill: parent
                radius: 24
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(1, 0.878, 0.784, 0.06) }
                    GradientStop { position: 1; color: Qt.rgba(1, 0.878, 0.784, 0.0) }
                }
                border.color: Qt.rgba(1, 1, 1, 0.05)
            }
            StepTransition { index: 0; current: view.model.step; distance: 34
                MenuBarHero { objectName: "hero_welcome"; anchors.fill: parent; active: view.animating && parent.isCurrent } }
            StepTransition { index: 1; current: view.model.step; distance: 34
                TakeLoopHero { objectName: "hero_howItWorks"; anchors.fill: parent; active: view.animating && parent.isCurrent } }
            StepTransition { index: 2; current: view.model.step; distance: 34
                PermissionsHero { objectName: "hero_permissions"; anchors.fill: parent } }
            StepTransition { id: chipsSlot; index: 3; current: view.model.step; distance: 34
                LanguageChipsHero { objectName: "hero_language"; anchors.fill: parent; model: view.model; entered: chipsSlot.seen } }
            StepTransition { index: 4; current: view.model.step; distance: 34
                PracticeHero { objectName: "hero_tryIt"; anchors.fill: parent; active: view.animating && parent.isCurrent } }
            StepTransition { index: 5; current: view.model.step; distance: 34
                ProvidersHero { objectName: "hero_providers"; anchors.fill: parent; model: view.model } }
            StepTransition { id: finaleSlot; index: 6; current: view.model.step; distance: 34
                FinaleHero { objectName: "hero_done"; anchors.fill: parent; entered: finaleSlot.isCurrent && view.live } }
        }

        Item {
            id: content
            anchors { left: parent.left; right: parent.right; top: heroArea.bottom; bottom: footer.top }
            anchors { leftMargin: 44; rightMargin: 44; topMargin: 22; bottomMargin: 8 }
            StepTransition { id: welcomeSlot; index: 0; current: view.model.step
                WelcomeStep { objectName: "step_welcome"; anchors.fill: parent; entered: welcomeSlot.seen } }
            StepTransition { id: howSlot; index: 1; current: view.model.step
                HowItWorksStep { objectName: "step_howItWorks"; anchors.fill: parent; entered: howSlot.seen } }
            StepTransition { index: 2; current: view.model.step
                PermissionsStep { objectName: "step_permissions"; anchors.fill: parent; model: view.model
                                  active: view.animating && parent.isCurrent } }
            StepTransition { index: 3; current: view.model.step
                LanguageStep { objectName: "step_language"; anchors.fill: parent; model: view.model } }
            StepTransition { index: 4; current: view.model.step
                TryItStep { objectName: "step_tryIt"; anchors.fill: parent; model: view.model
                            active: view.animating && parent.isCurrent } }
            StepTransition { index: 5; current: view.model.step
                ProvidersStep { objectName: "step_providers"; anchors.fill: parent; model: view.model } }
            StepTransition { id: doneSlot; index: 6; current: view.model.step
                DoneStep { objectName: "step_done"; anchors.fill: parent; model: view.model; entered: doneSlot.isCurrent && view.live } }
        }

        RowLayout {
            id: footer
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            anchors { leftMargin: 36; rightMargin: 30; bottomMargin: 28 }
            height: 42
            spacing: 14
            OnboardingDots { objectName: "dots"; count: view.model.stepCount; current: view.model.step }
            Item { Layout.fillWidth: true }
            Text {
                id: back
                objectName: "backButton"
                text: "Back"
                color: backHover.hovered ? Doduzuz.body : Doduzuz.muted
                font.pixelSize: 14
                font.weight: Font.Medium
                enabled: view.model.stepName !== "welcome"
                opacity: enabled ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Motion.onboardingDuration; easing: Motion.house } }
                HoverHandler { id: backHover }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -8
                    enabled: back.enabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.model.retreat()
                }
            }
            OnboardingButton {
                objectName: "primaryButton"
                title: view.model.primaryTitle
                enabled: view.model.canAdvance
                onActivated: view.model.activatePrimary()
            }
        }

        Item {
            id: closeButton
            objectName: "closeButton"
            readonly property string tooltip: "Close — the onboarding will open again next time"
            width: 30; height: 30
            anchors { top: parent.top; right: parent.right; topMargin: 22; rightMargin: 22 }
            Icon {
                anchors.centerIn: parent
                symbol: "xmark"
                size: 22
                color: closeHover.hovered ? Doduzuz.body : Doduzuz.muted
            }
            HoverHandler { id: closeHover }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: view.model.close() }
            ToolTipText { text: closeButton.tooltip; shown: closeHover.hovered }
        }
    }
}
