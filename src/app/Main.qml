import QtQuick
import QtQuick.Window

Window {
    id: window
    width: 1280
    height: 820
    minimumWidth: 960
    minimumHeight: 640
    visible: true
    title: "Brisola"
    color: "#FFFFFF"

    // The root view; the start-up sequence fills it.
    Item {
        id: rootView
        objectName: "rootView"
        anchors.fill: parent
    }
}
