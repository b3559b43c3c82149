pragma Singleton
import QtQuick

// The palette every window and panel is drawn with, in its dark appearance.
QtObject {
    readonly property color canvas: Qt.rgba(0.063, 0.051, 0.078, 1)
    readonly property color ink: Qt.rgba(0.98, 0.969, 1.0, 1)
    readonly property color body: Qt.rgba(0.702, 0.678, 0.769, 1)
    readonly property color muted: Qt.rgba(0.545, 0.522, 0.627, 1)
    readonly property color amber: Qt.rgba(1.0, 0.624, 0.271, 1)
    readonly property color rose: Qt.rgba(1.0, 0.373, 0.635, 1)
    readonly property color violet: Qt.rgba(0.627, 0.42, 0.98, 1)
    readonly property color blue: Qt.rgba(0.247, 0.714, 1.0, 1)
    readonly property color live: Qt.rgba(0.239, 0.863, 0.518, 1)
    readonly property color rec: Qt.rgba(1.0, 0.42, 0.369, 1)
    // Top-left to bottom-right.
    readonly property var gradient: [Qt.rgba(0.706, 0.369, 0.004, 1), Qt.rgba(0.894, 0.055, 0.369, 1),
                                     Qt.rgba(0.439, 0.314, 0.953, 1)]
    readonly property color glassFill: Qt.rgba(1.0, 0.878, 0.784, 0.055)
    readonly property color glassFillHi: Qt.rgba(1.0, 0.878, 0.784, 0.085)
    readonly property color glassRim: Qt.rgba(1, 1, 1, 0.10)

    function tint(c, alpha) { return Qt.rgba(c.r, c.g, c.b, alpha) }
}
