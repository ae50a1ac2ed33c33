import QtQuick
import Brisola.Ui

// One sidebar row: the icon (filled when selected) and, when expanded, the title. Accent fill when
// selected; full ink under the pointer. The title is also the tooltip, so the icon rail names
// each row.
PlainButton {
    id: row

    property string itemID
    property string title
    property string symbol
    property string selectedSymbol: symbol
    property bool expanded: true
    property bool isSelected: false

    readonly property color tint: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, isSelected || hovered ? 1.0 : 0.68)

    implicitWidth: expanded ? label.implicitWidth : 48
    implicitHeight: 48
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.selected: isSelected

    // Beside the row, so it never covers the neighbouring rows of the icon rail.
    HelpTip {
        objectName: "tooltip"
        x: row.width + 8
        y: (row.height - height) / 2
        text: row.title
        visible: row.hovered
    }

    background: Rectangle {
        objectName: "fill"
        radius: 10
        color: row.isSelected ? Brand.accent : Qt.rgba(Brand.soft.r, Brand.soft.g, Brand.soft.b, row.hovered ? 1 : 0)

        Behavior on color {
            enabled: AppMotion.enabled
            ColorAnimation {
                duration: AppMotion.quick
                easing.type: Easing.Bezier
                easing.bezierCurve: AppMotion.bezierCurve
            }
        }
    }

    contentItem: Item {
        Row {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            x: row.expanded ? 8 : (parent.width - width) / 2
            spacing: 10

            Item {
                width: 34
                height: 34
                anchors.verticalCenter: parent.verticalCenter

                SymbolIcon {
                    objectName: "icon"
                    anchors.centerIn: parent
                    name: row.isSelected ? row.selectedSymbol : row.symbol
                    size: 17
                    weight: Font.Light
                    color: row.tint
                }
            }
            Text {
                objectName: "title"
                visible: row.expanded
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, row.width - 8 - 34 - 10 - 8)
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: SystemStyle.system(14, row.isSelected ? Font.Bold : Font.Light)
                color: row.tint
            }
        }
    }
}
