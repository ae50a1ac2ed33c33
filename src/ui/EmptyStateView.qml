import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// Placeholder for empty content: a large symbol, the title and the detail, centred in the space
// it is given.
Item {
    id: view

    property string title
    property string detail
    property string systemImage

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, view.width > 0 ? view.width : implicitWidth)
        spacing: 6

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 4
            name: view.systemImage
            size: 36
            weight: Font.Light
            color: SystemStyle.secondaryLabel
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: view.title
            textFormat: Text.PlainText
            font: SystemStyle.system(17, Font.Bold)
            color: Brand.ink
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 420
            text: view.detail
            textFormat: Text.PlainText
            font: SystemStyle.body
            color: SystemStyle.secondaryLabel
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
