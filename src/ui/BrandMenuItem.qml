import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui

// A menu row: an optional symbol before the text, ink on a soft highlight.
MenuItem {
    id: item

    property string systemImage: ""

    implicitHeight: 30
    leftPadding: 10
    rightPadding: 12

    contentItem: Row {
        spacing: 8

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: item.systemImage
            visible: item.systemImage !== ""
            size: 14
            weight: Font.Normal
            color: Brand.ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            textFormat: Text.PlainText
            font: SystemStyle.body
            color: item.enabled ? Brand.ink : SystemStyle.secondaryLabel
        }
    }

    background: Rectangle {
        radius: 6
        color: item.highlighted ? Brand.soft : "transparent"
    }
}
