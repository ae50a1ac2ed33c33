import QtQuick
import Brisola.Ui

// A small label tinted by its tone: bold caption text on a 12 % fill of the same colour.
Rectangle {
    id: badge

    enum Tone {
        Info,
        Success,
        Neutral,
        Warning
    }

    property string title
    property int tone: StatusBadge.Tone.Info
    readonly property color toneColor: {
        switch (tone) {
        case StatusBadge.Tone.Success:
            return SystemStyle.green;
        case StatusBadge.Tone.Neutral:
            return SystemStyle.secondaryLabel;
        case StatusBadge.Tone.Warning:
            return SystemStyle.orange;
        default:
            return Brand.accent;
        }
    }

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 10
    radius: 7
    color: Qt.rgba(toneColor.r, toneColor.g, toneColor.b, toneColor.a * 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: title

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.title
        textFormat: Text.PlainText
        font: SystemStyle.system(10, Font.Bold)
        color: badge.toneColor
    }
}
