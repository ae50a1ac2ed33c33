import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// The column titles of the wide list; the list keeps the store's order.
Item {
    implicitHeight: 54

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 26
        anchors.rightMargin: 26
        spacing: 0

        Repeater {
            model: [["Title", -1], ["Creation date ↑", 210], ["BPM", 120], ["Key", 120], ["Duration", 150]]
            delegate: Text {
                required property var modelData
                Layout.fillWidth: modelData[1] < 0
                Layout.preferredWidth: modelData[1] < 0 ? 100 : modelData[1]
                text: modelData[0]
                textFormat: Text.PlainText
                font: SystemStyle.headline
                color: SystemStyle.secondaryLabel
                elide: Text.ElideRight
            }
        }
    }
}
