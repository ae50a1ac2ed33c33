import QtQuick
import Brisola.Ui

// The hover lift: put it inside an item and apply `transform: Translate { y: hover.offset }`.
// While enabled, the item rises 2 pt under the pointer; disabled, it never moves.
HoverHandler {
    id: hover

    readonly property bool lifted: enabled && hovered
    property real offset: lifted ? -2 : 0

    Behavior on offset {
        enabled: AppMotion.enabled
        MotionAnimation {
            duration: AppMotion.quick
        }
    }
}
