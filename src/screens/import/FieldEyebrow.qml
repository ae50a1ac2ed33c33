import QtQuick
import Brisola.Ui

// The small upper-case label above a field.
Text {
    property string label

    text: label.toUpperCase()
    textFormat: Text.PlainText
    font: {
        const f = SystemStyle.caption2;
        f.letterSpacing = 1.4;
        return f;
    }
    color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.42)
}
