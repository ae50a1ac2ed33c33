import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui

// The brand search field: a magnifying glass and a plain field with the placeholder "Search".
// Every keystroke is announced as it is typed; the text is not trimmed.
Rectangle {
    id: field

    property string text
    readonly property alias input: input

    signal edited(string text)

    implicitWidth: 420
    implicitHeight: 46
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
            color: SystemStyle.secondaryLabel
        }
        TextField {
            id: input
            objectName: "searchInput"
            Layout.fillWidth: true
            text: field.text
            placeholderText: "Search"
            placeholderTextColor: SystemStyle.secondaryLabel
            color: Brand.ink
            font: SystemStyle.body
            selectByMouse: true
            leftPadding: 0
            rightPadding: 0
            background: null
            onTextEdited: field.edited(input.text)
        }
    }
}
