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

    // The sidebar gives an expanded row its full inner width.
    implicitWidth: 48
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

    // 0 to 1, animated: how selected and how hovered the row looks.
    property real selectedLook: isSelected ? 1 : 0
    property real hoverLook: hovered ? 1 : 0

    Behavior on selectedLook  {
        enabled: AppMotion.enabled
        MotionAnimation {
            duration: AppMotion.quick
        }
    }
    Behavior on hoverLook  {
        enabled: AppMotion.enabled
        MotionAnimation {
            duration: AppMotion.quick
        }
    }

    background: Rectangle {
        objectName: "fill"
        radius: 10
        // Accent when selected; otherwise the soft fill under the pointer.
        color: {
            const a = row.hoverLook * (1 - row.selectedLook);
            const s = row.selectedLook;
            const alpha = s + a;
            if (alpha <= 0)
                return Qt.rgba(Brand.soft.r, Brand.soft.g, Brand.soft.b, 0);
            return Qt.rgba((Brand.accent.r * s + Brand.soft.r * a) / alpha, (Brand.accent.g * s + Brand.soft.g * a) / alpha, (Brand.accent.b * s + Brand.soft.b * a) / alpha, Math.min(1, alpha));
        }
    }

    contentItem: Item {
        Row {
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
