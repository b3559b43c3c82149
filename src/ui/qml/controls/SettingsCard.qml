import QtQuick
import QtQuick.Layouts
import Velnora.Ui

// A glass card holding a column of content.
Rectangle {
    id: card
    property real inset: 14
    property alias spacing: column.spacing
    default property alias content: column.data
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * inset
    radius: 14
    color: Doduzuz.glassFill
    border.color: Doduzuz.glassRim
    border.width: 1

    ColumnLayout {
        id: column
        spacing: 10
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: card.inset }
    }
}
