import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Brisola.Ui
import Brisola.Screens

// One chart kind to choose: icon tile, title and subtitle, check mark. The row only reports the
// click; its owner decides what the choice means and tells it whether it is selected.
PlainButton {
    id: row

    property string kind
    property bool selected: false
    readonly property bool hovering: hovered

    leftPadding: 18
    rightPadding: 18
    implicitHeight: Math.max(82, implicitContentHeight)
    Accessible.role: Accessible.Button
    Accessible.name: ImportWizardRules.kindTitle(kind)
    Accessible.checkable: true
    Accessible.checked: selected

    function tint(c, alpha) {
        return Qt.rgba(c.r, c.g, c.b, alpha);
    }

    background: Rectangle {
        radius: 14
        color: row.selected ? "white" : (row.hovering ? Brand.soft : row.tint(Brand.soft, 0.55))
        border.width: 1.5
        border.color: row.selected ? Brand.accent : (row.hovering ? Brand.line : "transparent")
        Behavior on color  {
            enabled: AppMotion.enabled
            ColorAnimation {
                duration: AppMotion.standard
            }
        }

        // The selected row's accent shadow, under the card.
        RectangularGlow {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 5
            anchors.bottomMargin: -5
            glowRadius: 14
            spread: 0
            cornerRadius: 14 + glowRadius
            color: row.tint(Brand.accent, 0.22)
            opacity: row.selected ? 1 : 0
            visible: opacity > 0
            Behavior on opacity  {
                enabled: AppMotion.enabled
                MotionAnimation {
                    duration: AppMotion.standard
                }
            }
        }
    }

    contentItem: RowLayout {
        spacing: 16

        Rectangle {
            objectName: "kindTile"
            Layout.preferredWidth: 46
            Layout.preferredHeight: 46
            radius: 12
            color: row.selected ? Brand.accent : row.tint(Brand.ink, 0.05)
            SheetKindIcon {
                anchors.centerIn: parent
                kind: row.kind
                size: 22
                color: row.selected ? Brand.ink : row.tint(Brand.ink, 0.55)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "kindTitle"
                Layout.fillWidth: true
                text: ImportWizardRules.kindTitle(row.kind)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: SystemStyle.title3
                color: Brand.ink
            }
            Text {
                objectName: "kindSubtitle"
                Layout.fillWidth: true
                text: ImportWizardRules.kindSubtitle(row.kind)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: SystemStyle.callout
                color: SystemStyle.secondaryLabel
            }
        }
        SymbolIcon {
            name: row.selected ? "checkmark.circle.fill" : "circle"
            size: 20
            weight: Font.Light
            color: row.selected ? Brand.accent : row.tint(Brand.ink, 0.16)
        }
    }
}
