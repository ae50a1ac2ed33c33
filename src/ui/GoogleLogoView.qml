import QtQuick
import QtQuick.Window
import Brisola.Ui

// The "G" mark of the Google sign-in button, hidden from accessibility (the button speaks).
Item {
    id: mark

    readonly property url art: Resources.url("BRAND/google-g.svg")

    implicitWidth: 18
    implicitHeight: 18
    Accessible.ignored: true

    Image {
        visible: String(mark.art) !== ""
        anchors.centerIn: parent
        width: Math.min(mark.width, mark.height)
        height: width
        source: mark.art
        sourceSize.width: width * Screen.devicePixelRatio
        sourceSize.height: height * Screen.devicePixelRatio
    }
    Text {
        visible: String(mark.art) === ""
        anchors.centerIn: parent
        text: "G"
        font: SystemStyle.headline
        color: Qt.rgba(0.26, 0.52, 0.96, 1)
    }
}
