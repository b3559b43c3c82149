import QtQuick
import Velnora.Ui

// The floating card's window: transparent, frameless, the card and its glow drawn inside.
Window {
    id: window
    required property OnboardingModel model
    title: "Welcome to Velnora"
    width: 716
    height: 756
    color: "transparent"
    flags: Qt.Window | Qt.FramelessWindowHint

    OnboardingView {
        objectName: "onboardingView"
        anchors.fill: parent
        model: window.model
        live: window.visible && window.visibility !== Window.Minimized
    }
}
