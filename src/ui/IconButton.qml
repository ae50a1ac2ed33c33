import QtQuick
import QtQuick.Templates as T
import Brisola.Ui

// An icon-only bordered button, radius 10, that lifts under the pointer.
T.Button {
    id: control

    property string systemImage

    hoverEnabled: true
    // Reached with Tab but not taken by a click, so Space keeps playing and pausing afterwards.
    focusPolicy: Qt.TabFocus
    implicitWidth: 32
    implicitHeight: 28
    padding: 0
    opacity: enabled ? 1 : 0.42
    transform: Translate {
        y: hover.offset
    }

    MotionHover {
        id: hover
        // A disabled button stays where it is: the lift says "you can press this".
        enabled: control.enabled
    }

    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: control.systemImage
            size: 14
            weight: Font.Medium
            color: Brand.ink
        }
    }

    background: Rectangle {
        radius: 10
        color: control.down ? Qt.rgba(0, 0, 0, 0.12) : Qt.rgba(0, 0, 0, 0.06)
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }
}
