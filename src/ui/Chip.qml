import QtQuick
import Brisola.Ui

// The top-bar chip chrome: content in a row 7 apart, 13 pt side padding, 34 high, soft fill with
// radius 9 and a 1 pt outline. Highlighted chips draw in electric blue with a half-transparent
// electric-blue outline; `foreground` is the colour their content uses.
Rectangle {
    id: chip

    property bool highlighted: false
    property real sidePadding: 13
    readonly property color foreground: highlighted ? Brand.electricBlue : Brand.ink
    default property alias content: row.data

    implicitWidth: row.implicitWidth + 2 * sidePadding
    implicitHeight: 34
    radius: 9
    color: Brand.soft
    border.width: 1
    border.color: highlighted ? Qt.rgba(Brand.electricBlue.r, Brand.electricBlue.g, Brand.electricBlue.b, 0.5) : Brand.line

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
    }
}
