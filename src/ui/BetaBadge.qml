import QtQuick
import Brisola.Ui

// The dark pill (the top bar's FREE badge): bold white letters spaced 1.15 on ink, radius 7, with a
// faint white outline; 30 high.
Rectangle {
    id: badge

    property bool compact: false
    property string title

    implicitWidth: label.implicitWidth + 2 * (compact ? 8 : 12)
    implicitHeight: 30
    radius: 7
    color: Brand.ink
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.1)
    Accessible.role: Accessible.StaticText
    Accessible.name: title

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.title
        textFormat: Text.PlainText
        font: {
            const f = SystemStyle.system(badge.compact ? 9 : 10, Font.Bold);
            f.letterSpacing = 1.15;
            return f;
        }
        color: "white"
        Accessible.ignored: true
    }
}
