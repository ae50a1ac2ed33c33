import QtQuick
import Brisola.Ui

// A dark chip with a large value and a small spaced label ("128  BPM").
Rectangle {
    id: chip

    property string value
    property string label

    implicitWidth: Math.max(142, row.implicitWidth + 38)
    implicitHeight: 66
    radius: 14
    color: Qt.rgba(Brand.midnight.r, Brand.midnight.g, Brand.midnight.b, 0.97)
    border.width: 1
    border.color: Brand.deepSurface

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10
        Text {
            id: valueText
            textFormat: Text.PlainText
            text: chip.value
            font: BrandFont.font(28, Font.Light)
            color: "white"
        }
        Text {
            anchors.baseline: valueText.baseline
            textFormat: Text.PlainText
            text: chip.label
            font.family: SystemStyle.system(9, Font.Light).family
            font.pixelSize: 9
            font.weight: Font.Light
            font.letterSpacing: 1.8
            color: Qt.rgba(1, 1, 1, 0.68)
        }
    }
}
