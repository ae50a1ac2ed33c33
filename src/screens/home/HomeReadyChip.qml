import QtQuick
import Brisola.Ui

// "AI READY — <TITLE>" on one line in a dark chip.
Rectangle {
    id: chip

    property string title
    // The widest the chip may grow; a longer title is elided.
    property real maximumWidth: 400

    implicitWidth: Math.min(maximumWidth, row.implicitWidth + 32)
    implicitHeight: 42
    radius: 12
    color: Qt.rgba(Brand.midnight.r, Brand.midnight.g, Brand.midnight.b, 0.97)
    border.width: 1
    border.color: Brand.deepSurface

    Row {
        id: row
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "sparkles"
            size: 15
            weight: Font.Light
            color: Brand.signal
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
        Text {
            id: lead
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: "AI READY \u2014 "
            font.family: SystemStyle.system(11, Font.Light).family
            font.pixelSize: 11
            font.weight: Font.Light
            font.letterSpacing: 1.1
            color: "white"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, chip.maximumWidth - 32 - 15 - 9 - lead.implicitWidth)
            textFormat: Text.PlainText
            text: chip.title.toUpperCase()
            maximumLineCount: 1
            elide: Text.ElideRight
            font.family: SystemStyle.system(11, Font.Bold).family
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: 1.1
            color: "white"
        }
        }
    }
}
