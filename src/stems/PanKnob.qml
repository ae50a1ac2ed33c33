import QtQuick
import Brisola.Ui
import Brisola.Stems

// A pan knob: the indicator turns 135° to either side; a horizontal drag of 60 points sweeps half
// the range from the pan the drag started at, and a double tap centres it.
Item {
    id: knob

    property real pan: 0
    // The pan at the start of the current drag; NaN between drags.
    property real dragStart: NaN

    signal setPan(real pan)

    implicitWidth: 26
    implicitHeight: column.implicitHeight

    Column {
        id: column
        spacing: 2

        Rectangle {
            objectName: "knob"
            width: 26
            height: 26
            radius: 13
            color: Brand.soft
            border.width: 1
            border.color: Brand.line

            Rectangle {
                objectName: "indicator"
                width: 1.6
                height: 8
                radius: 0.8
                x: (parent.width - width) / 2
                y: parent.height / 2 - 5 - height / 2
                color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.55)
                transform: Rotation {
                    origin.x: 0.8
                    origin.y: 5 + 4
                    angle: knob.pan * 135
                }
            }
        }
        Row {
            spacing: 13
            anchors.horizontalCenter: parent.horizontalCenter

            BrizText {
                text: "L"
                size: 7.5
                color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.35)
            }
            BrizText {
                text: "R"
                size: 7.5
                color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.35)
            }
        }
    }

    DragHandler {
        id: drag
        target: null
        dragThreshold: 1
        yAxis.enabled: false
        onActiveChanged: {
            if (!active)
                knob.dragStart = NaN;
        }
        onTranslationChanged: {
            if (!active)
                return;
            const start = isNaN(knob.dragStart) ? knob.pan : knob.dragStart;
            knob.dragStart = start;
            knob.setPan(StemsLaneRules.panFromDrag(start, translation.x));
        }
    }
    MouseArea {
        anchors.fill: parent
        onDoubleClicked: knob.setPan(0)
    }
    HoverHandler {
        id: hover
    }
    HelpTip {
        visible: hover.hovered
        text: "Pan"
    }
}
