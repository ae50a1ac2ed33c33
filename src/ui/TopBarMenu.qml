import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui

// A top-bar chip that opens a menu of the items declared inside it. Its chevron stands in for the
// platform's menu indicator; `highlighted` draws it in electric blue.
PlainButton {
    id: control

    property string systemImage
    property bool highlighted: false
    // Set by a top bar short of room: the text tells what the menu holds, so the symbol goes.
    property bool condensed: false
    default property alias content: menu.contentData
    readonly property alias menu: menu

    Accessible.name: text
    Accessible.role: Accessible.ButtonMenu
    transform: Translate {
        y: hover.offset
    }
    onClicked: menu.visible ? menu.close() : menu.popup(control, 0, control.height + 4)

    MotionHover {
        id: hover
    }

    contentItem: Chip {
        id: chip
        highlighted: control.highlighted
        sidePadding: control.condensed ? 8 : 13

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !control.condensed
            name: control.systemImage
            size: 13
            weight: Font.Light
            color: chip.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font: SystemStyle.system(12, Font.Bold)
            color: chip.foreground
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            size: 10
            weight: Font.Bold
            color: chip.foreground
        }
    }

    BrandMenu {
        id: menu
        // A press on the chip itself must not close the menu first: its click closes it, instead
        // of closing and opening it again.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    }
}
