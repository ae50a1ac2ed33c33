import QtQuick
import Brisola.Ui

// Text in the brand face: Sora-Bold for the bold weight, Sora-Light for any other, with the brand's
// tracking (−0.075 × size) and line spacing (−0.08 × size).
Text {
    property real size: 13
    property int weight: Font.Light

    color: Brand.ink
    textFormat: Text.PlainText
    font: BrandFont.font(size, weight)
    lineHeightMode: Text.FixedHeight
    lineHeight: BrandFont.lineHeight(size, weight)
}
