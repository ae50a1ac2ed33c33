import QtQuick
import Brisola.Ui
import Brisola.Account

// One feature of the gate's hero: a symbol in the signal colour and a short bold caption.
Row {
    id: signal

    property string icon
    property string title

    spacing: 8

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: signal.icon
        size: 12
        color: Brand.signal
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: signal.title
        textFormat: Text.PlainText
        font: SystemStyle.system(SystemStyle.caption.pixelSize, Font.Bold)
        color: Qt.rgba(1, 1, 1, 0.78)
    }
}
