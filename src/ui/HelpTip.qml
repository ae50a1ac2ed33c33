import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui

// A control's help text, shown after a pause while the pointer rests on it: a small ink caption
// on white with a hairline outline, like the rest of the kit. Put it inside the control with
// `visible: control.hovered`.
ToolTip {
    id: tip

    delay: 700
    topPadding: 5
    bottomPadding: 5
    leftPadding: 8
    rightPadding: 8
    font: SystemStyle.system(11, Font.Normal)

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        color: Brand.ink
    }

    background: Rectangle {
        radius: 6
        color: "white"
        border.width: 1
        border.color: Brand.line
    }
}
