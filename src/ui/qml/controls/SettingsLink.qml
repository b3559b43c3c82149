import QtQuick

// A small quiet button that opens a web page.
SettingsButton {
    property url url
    size: "small"
    symbol: "arrow.up.right"
    onClicked: Qt.openUrlExternally(url)
}
