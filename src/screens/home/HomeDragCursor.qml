import QtQuick
import Qt5Compat.GraphicalEffects
import Brisola.Ui
import Brisola.Screens

// The drawn pointer with the ring it shows while it holds the chart.
Item {
    id: cursor

    property bool grabbing: false

    implicitWidth: 44
    implicitHeight: 50

    Rectangle {
        x: -10
        y: -11
        width: 35
        height: 35
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Brand.signal
        scale: cursor.grabbing ? 1 : 0.4
        opacity: cursor.grabbing ? 0.8 : 0
        Behavior on scale {
            NumberAnimation {
                duration: 220
                easing.type: Easing.OutQuad
            }
        }
        Behavior on opacity {
            NumberAnimation {
                duration: 220
                easing.type: Easing.OutQuad
            }
        }
    }

    HomeCursorShape {
        id: arrow
        width: 32
        height: 38
        layer.enabled: true
        layer.effect: DropShadow {
            radius: 8
            samples: 17
            verticalOffset: 4
            color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.24)
        }
    }
}
