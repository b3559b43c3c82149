import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velnora.Ui

// Every pane's frame: a title, an optional subtitle and the content, scrolling when taller.
Flickable {
    id: pane
    property string title
    property string subtitle
    default property alias content: column.data
    contentWidth: width
    contentHeight: column.implicitHeight + 44
    boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ThinScrollBar { }

    ColumnLayout {
        id: column
        spacing: 13
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 26; rightMargin: 26; topMargin: 26 }
        Text {
            text: pane.title
            color: Doduzuz.ink
            font.pixelSize: 19
            font.weight: Font.DemiBold
        }
        Text {
            visible: pane.subtitle.length > 0
            text: pane.subtitle
            color: Doduzuz.body
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: -7
        }
    }
}
