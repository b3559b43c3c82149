import QtQuick
import Velnora.Ui

// The practice box's text cursor: steady while a take records, otherwise blinking.
Rectangle {
    id: caret
    property bool steady: false
    property bool active: false
    width: 2
    height: 15
    radius: 1
    color: Doduzuz.violet
    SequentialAnimation on opacity {
        running: caret.active && !caret.steady
        loops: Animation.Infinite
        PropertyAction { value: 1 }
        PauseAnimation { duration: 560 }
        PropertyAction { value: 0 }
        PauseAnimation { duration: 560 }
        onRunningChanged: if (!running) caret.opacity = 1
    }
}
