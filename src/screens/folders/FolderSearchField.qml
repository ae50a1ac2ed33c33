import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui

// The search field of the folder pages: a magnifying glass and a plain field with the placeholder
// "Search", 46 high on a soft rounded fill. Every keystroke writes `text`, untrimmed.
Rectangle {
    id: field

    property string text

    implicitHeight: 46
    implicitWidth: 360
    radius: 7
    color: Brand.soft
    border.width: 1
    border.color: Brand.line

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 10

        SymbolIcon {
            name: "magnifyingglass"
            size: 14
            weight: Font.Normal
            color: SystemStyle.secondaryLabel
        }
        TextField {
            id: input
            objectName: "searchInput"
            Layout.fillWidth: true
            placeholderText: "Search"
            text: field.text
            font: SystemStyle.body
            color: Brand.ink
            background: null
            padding: 0
            onTextEdited: field.text = text
        }
    }
}
