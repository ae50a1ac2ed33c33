import QtQuick
import Brisola.Ui

// A top-bar chip button: a light 13 pt symbol and the title in bold callout. Never highlighted.
PlainButton {
    id: control

    property string title
    property string systemImage

    Accessible.name: title
    transform: Translate {
        y: hover.offset
    }

    MotionHover {
        id: hover
    }

    contentItem: Chip {
        id: chip
        highlighted: false

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.systemImage
            size: 13
            weight: Font.Light
            color: chip.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.title
            textFormat: Text.PlainText
            font: SystemStyle.system(12, Font.Bold)
            color: chip.foreground
        }
    }
}
