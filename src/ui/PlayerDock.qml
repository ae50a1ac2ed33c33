import QtQuick
import Brisola.Ui

// The dock under a working area: 14 (compact) or 20 pt at the sides, 8 on top, 18 at the bottom,
// full width, on the canvas colour. The content goes inside.
Rectangle {
    id: dock

    property bool compact: false
    default property alias content: holder.data
    readonly property real sidePadding: compact ? 14 : 20

    color: Brand.canvas
    readonly property Item first: holder.children.length > 0 ? holder.children[0] : null
    implicitWidth: (first ? first.implicitWidth : 0) + 2 * sidePadding
    implicitHeight: (first ? first.implicitHeight : 0) + 8 + 18

    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: dock.sidePadding
        anchors.rightMargin: dock.sidePadding
        anchors.topMargin: 8
        anchors.bottomMargin: 18
    }
}
