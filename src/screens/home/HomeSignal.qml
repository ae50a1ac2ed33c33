import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// One feature badge: a symbol and a caption.
RowLayout {
    id: signalItem

    required property var modelData
    // The width to centre in, or negative to sit at the leading edge.
    property real centeredIn: -1

    x: centeredIn >= 0 ? (centeredIn - width) / 2 : 0
    spacing: 6

    SymbolIcon {
        name: signalItem.modelData.icon
        size: 13
        weight: Font.Light
        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.62)
    }
    Text {
        text: signalItem.modelData.text
        textFormat: Text.PlainText
        font: SystemStyle.caption
        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.62)
    }
}
