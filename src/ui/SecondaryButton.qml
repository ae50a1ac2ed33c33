import QtQuick
import Brisola.Ui

// The outlined brand button: a symbol and a title in a label at least 132 wide.
BrizButton {
    property string title

    text: title
    filled: false
    minimumLabelWidth: 132
}
