import QtQuick
import Velnora.Ui

// The floating card's window: transparent, frameless, the card and its glow drawn inside; without
// a compositor, opaque and cut to the card.
Window {
    id: window
    required property OnboardingModel model
    title: "Welcome to Velnora"
    width: 716
    height: 756
    color: Velnora.composited ? "transparent" : Doduzuz.canvas
    flags: Qt.Window | Qt.FramelessWindowHint

    OnboardingView {
        id: view
        objectName: "onboardingView"
        anchors.fill: parent
        model: window.model
        live: window.visible && window.visibility !== Window.Minimized
    }
    WindowShape {
        target: view.cardItem
        radius: view.cardRadius
        enabled: !Velnora.composited
    }
}
