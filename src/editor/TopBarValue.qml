import QtQuick
import Brisola.Ui

// A read-only top-bar chip: a light symbol and a bold value, never highlighted.
Chip {
    id: value

    property string systemImage
    property string text

    highlighted: false

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: value.systemImage
        size: 13
        weight: Font.Light
        color: value.foreground
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: value.text
        textFormat: Text.PlainText
        font: SystemStyle.system(12, Font.Bold)
        color: value.foreground
    }
}
