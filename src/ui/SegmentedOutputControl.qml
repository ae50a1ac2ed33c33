import QtQuick
import Brisola.Ui

// The wide chart-kind selector: one segment per selectable kind, 24 apart, in a 338 × 42 frame,
// with one accent underline that moves to the chosen segment. Choosing a segment, the current one
// included, emits `chosen`.
Item {
    id: control

    property string selection
    signal chosen(string kind)

    readonly property int selectedIndex: SheetKindChoice.indexOf(selection)
    // The segment the underline is under, and whether it is moving there: only a change of
    // selection animates it, so a control that (re)appears, or a row laid out anew, shows it in
    // place instead of sliding it in from the left.
    property int underlinedIndex: -1
    property bool moving: false

    onSelectedIndexChanged: {
        moving = underlinedIndex >= 0 && selectedIndex >= 0;
        if (moving)
            settle.restart();
        underlinedIndex = selectedIndex;
    }
    Component.onCompleted: underlinedIndex = selectedIndex

    Timer {
        id: settle
        // Also covers the relayout that the bold label of the new selection causes.
        interval: AppMotion.standard + 50
        onTriggered: control.moving = false
    }

    implicitWidth: 338
    implicitHeight: 42

    Row {
        id: segments
        anchors.centerIn: parent
        spacing: 24

        // The delegates belong to this control alone and use its id.
        // qmllint disable unqualified
        Repeater {
            id: repeater
            model: SheetKindChoice.selectable

            PlainButton {
                id: segment

                required property string modelData
                required property int index
                readonly property bool selected: segment.index === control.selectedIndex

                objectName: "segment-" + modelData
                width: Math.max(84, label.implicitWidth)
                height: 40
                Accessible.name: modelData
                Accessible.role: Accessible.PageTab
                Accessible.selected: selected
                transform: Translate {
                    y: hover.offset
                }
                onClicked: control.chosen(segment.modelData)

                MotionHover {
                    id: hover
                    enabled: !segment.selected
                }

                contentItem: Item {
                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: segment.modelData
                        textFormat: Text.PlainText
                        font: SystemStyle.system(14, segment.selected ? Font.Bold : Font.Light)
                        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, segment.selected ? 1 : 0.72)
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    // One bar for all segments, so a change of selection moves it rather than swapping bars.
    Rectangle {
        id: underline

        // Reads the count so the binding runs again once the segments exist.
        readonly property Item target: repeater.count > 0 && control.underlinedIndex >= 0 ? repeater.itemAt(control.underlinedIndex) : null

        objectName: "underline"
        visible: target !== null
        height: 2
        color: Brand.accent
        y: segments.y + (target ? target.y + target.height : 0) - height
        x: target ? segments.x + target.x : 0
        width: target ? target.width : 0

        Behavior on x {
            enabled: AppMotion.enabled && control.moving
            MotionAnimation {
                duration: AppMotion.standard
            }
        }
        Behavior on width {
            enabled: AppMotion.enabled && control.moving
            MotionAnimation {
                duration: AppMotion.standard
            }
        }
    }
}
