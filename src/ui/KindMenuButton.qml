import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui

// The compact chart-kind selector: the current kind's icon and name over a 2 pt accent bar, and a
// menu of the selectable kinds with a check on the current one. Choosing any item emits `chosen`.
PlainButton {
    id: control

    property string selection
    signal chosen(string kind)
    readonly property alias menu: menu

    Accessible.name: selection
    Accessible.role: Accessible.ButtonMenu
    onClicked: menu.visible ? menu.close() : menu.popup(control, 0, control.height + 4)

    contentItem: Item {
        implicitWidth: label.implicitWidth + 16
        implicitHeight: 36

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 8

            SheetKindIcon {
                anchors.verticalCenter: parent.verticalCenter
                kind: control.selection
                size: 14
                color: Brand.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.selection
                textFormat: Text.PlainText
                font: SystemStyle.system(12, Font.Bold)
                color: Brand.ink
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 10
                weight: Font.Bold
                color: Brand.ink
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 2
            color: Brand.accent
        }
    }

    BrandMenu {
        id: menu
        // A press on the chip itself must not close the menu first: its click closes it, instead
        // of closing and opening it again.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        // The delegates belong to this control alone and use its id.
        // qmllint disable unqualified
        Repeater {
            model: SheetKindChoice.selectable

            BrandMenuItem {
                id: kindItem
                required property string modelData
                objectName: "kind-" + modelData
                text: modelData
                systemImage: kindItem.modelData === control.selection ? "checkmark.circle.fill" : "circle"
                onTriggered: control.chosen(kindItem.modelData)
            }
        }
        // qmllint enable unqualified
    }
}
