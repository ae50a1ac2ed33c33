import QtQuick
import Brisola.Ui

// A top-bar chip button: a light 13 pt symbol and the title in bold callout. Never highlighted.
// A top bar short of room sets `condensed`: the symbol stays and the title becomes its help text.
PlainButton {
    id: control

    property string title
    property string systemImage
    property bool condensed: false

    Accessible.name: title
    transform: Translate {
        y: hover.offset
    }

    MotionHover {
        id: hover
    }
    HelpTip {
        text: control.title
        visible: control.condensed && control.hovered
    }

    contentItem: Chip {
        id: chip
        highlighted: false
        sidePadding: control.condensed ? 8 : 13

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.systemImage
            size: 13
            weight: Font.Light
            color: chip.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: !control.condensed
            text: control.title
            textFormat: Text.PlainText
            font: SystemStyle.system(12, Font.Bold)
            color: chip.foreground
        }
    }
}
